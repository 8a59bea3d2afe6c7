/*
 * Does the arithmetic of keyboard focus on plain lists of points and names, without touching the
 * room. Results are indices into the caller's list, with -1 for none, so the list must keep its
 * order until the index is used. ProjectToView makes the points, and the two searches skip those
 * that IsDrawnPoint rejects. TTypeAhead joins keystrokes into a word, the kind of prefix
 * FindTypedName looks up.
 */
#include "scene/unitRoomFocus.h"

#include <QMatrix4x4>
#include <QSize>
#include <QVector4D>

#include <algorithm>
#include <cmath>
#include <numeric>

QPointF ProjectToView(float x, float y, float z, const QMatrix4x4& viewProjection, QSize viewSize) {
    const QVector4D clip = viewProjection * QVector4D(x, y, z, 1.0f);
    // Written as a negation so that a NaN w is caught too; dividing by a w near zero or below
    // would give a false place.
    if (!(clip.w() > 1e-6f)) {
        const double none = std::numeric_limits<double>::quiet_NaN();
        return {none, none};
    }
    const double ndcX = clip.x() / clip.w();
    const double ndcY = clip.y() / clip.w();
    // The y axis is flipped: in a view of 800 by 600, (0.5, 0.5) lands at (600, 150). Points
    // beyond the edges are not clamped.
    return {(ndcX + 1.0) / 2.0 * viewSize.width(), (1.0 - ndcY) / 2.0 * viewSize.height()};
}

int FocusNeighbour(const std::vector<QPointF>& centres, int from, TFocusDirection direction) {
    if (from < 0 || from >= static_cast<int>(centres.size()) || !IsDrawnPoint(centres[from]))
        return -1;
    // The direction as a unit vector in view pixels (y grows downwards).
    double dx = 0, dy = 0;
    switch (direction) {
    case TFocusDirection::Left:
        dx = -1;
        break;
    case TFocusDirection::Right:
        dx = 1;
        break;
    case TFocusDirection::Up:
        dy = -1;
        break;
    case TFocusDirection::Down:
        dy = 1;
        break;
    }
    // Measured from the direction itself, so the cone opens by this angle to either side.
    const double coneTan = std::tan(FocusConeDegrees * 3.14159265358979323846 / 180.0);
    const QPointF origin = centres[from];
    int best = -1;
    double bestScore = std::numeric_limits<double>::infinity();
    for (int i = 0; i < static_cast<int>(centres.size()); ++i) {
        if (i == from || !IsDrawnPoint(centres[i]))
            continue;
        const double rx = centres[i].x() - origin.x();
        const double ry = centres[i].y() - origin.y();
        // Splits the offset into distance ahead and distance aside: going right, an offset of (30,
        // -10) gives along 30 and across 10.
        const double along = rx * dx + ry * dy;
        const double across = std::abs(rx * dy - ry * dx);
        // Half a pixel ahead at least: an item drawn where the focus is lies in no direction.
        if (along < 0.5 || across > along * coneTan)
            continue;
        const double score = along + FocusOffAxisWeight * across;
        // Strictly less, so of equal scores the earlier index wins.
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

int NearestToPoint(const std::vector<QPointF>& centres, const QPointF& point) {
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int i = 0; i < static_cast<int>(centres.size()); ++i) {
        if (!IsDrawnPoint(centres[i]))
            continue;
        const QPointF d = centres[i] - point;
        // The squared distance orders the points just as the real one would, without a root.
        const double distance = d.x() * d.x() + d.y() * d.y();
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

QString TypeAheadKey(const QString& name) {
    // Decomposition splits an accented letter into base and mark, and the loop drops the mark:
    // "École" becomes "ecole" after folding. A letter with no decomposition, such as "ø", stays.
    const QString decomposed = name.normalized(QString::NormalizationForm_D);
    QString key;
    key.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
            category == QChar::Mark_Enclosing)
            continue;
        key.append(c);
    }
    return key.toCaseFolded();
}

std::vector<int> TypeAheadOrder(const std::vector<QString>& names) {
    std::vector<QString> keys;
    keys.reserve(names.size());
    for (const QString& name : names)
        keys.push_back(TypeAheadKey(name));
    std::vector<int> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    // Key, then full name, then index leaves no ties, so the unstable sort still gives one fixed
    // order: "b", "A", "a" yields 1, 2, 0.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        if (const int byKey = keys[a].compare(keys[b]); byKey != 0)
            return byKey < 0;
        if (const int byName = names[a].compare(names[b]); byName != 0)
            return byName < 0;
        return a < b;
    });
    return order;
}

int FindTypedName(const std::vector<QString>& names, const QString& typed) {
    const QString prefix = TypeAheadKey(typed);
    // An empty prefix would match every name.
    if (prefix.isEmpty())
        return -1;
    for (const int i : TypeAheadOrder(names))
        if (TypeAheadKey(names[i]).startsWith(prefix))
            return i;
    return -1;
}

QString TTypeAhead::Type(const QString& text, double now) {
    // Must be asked before the time is updated, since it judges the gap since the previous text.
    if (!Continues(now))
        word.clear();
    last = now;
    word += text;
    return word;
}

void TTypeAhead::Reset() {
    word.clear();
    // Puts the last typing infinitely far back, so no later time is close to it.
    last = -std::numeric_limits<double>::infinity();
}
