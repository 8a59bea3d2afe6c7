#pragma once
// The keyboard's rules in the room, over plain numbers: which item an arrow key moves the focus
// to, which item the focus starts on, and which item typed letters find. Nothing here knows the
// items, the scene or a window; the room hands in where each item is drawn and what it is
// called, so the rules are tested without GL.

#include <QPointF>
#include <QString>

#include <limits>
#include <vector>

class QMatrix4x4;
class QSize;

enum class TFocusDirection { Left, Right, Up, Down };

// Where a world point is drawn in a view (pixels, origin top-left) through the matrices given;
// NaN in both coordinates when the point lies behind the eye (not drawn).
QPointF ProjectToView(float x, float y, float z, const QMatrix4x4& viewProjection, QSize viewSize);

// Whether ProjectToView drew the point.
inline bool IsDrawnPoint(const QPointF& p) {
    return p.x() == p.x() && p.y() == p.y();
}

// The item an arrow key moves the focus to from item `from`: among the items whose centres
// (view pixels, origin top-left) lie inside a cone of FocusConeDegrees either side of the
// direction, the one with the least distance along the direction plus FocusOffAxisWeight times
// its offset across it. Items drawn at the very same place as `from`, and items not drawn, are
// never chosen. -1 when there is none (the focus stays).
int FocusNeighbour(const std::vector<QPointF>& centres, int from, TFocusDirection direction);
constexpr double FocusConeDegrees = 60.0;
constexpr double FocusOffAxisWeight = 2.0;

// The drawn item nearest to a point (the view's middle, where the focus starts); -1 when none is
// drawn.
int NearestToPoint(const std::vector<QPointF>& centres, const QPointF& point);

// A name as type-ahead compares it: decomposed (NFD) with the combining marks dropped and case
// folded, so "É" and "e" read alike.
QString TypeAheadKey(const QString& name);

// The indices of the names in type-ahead order: by TypeAheadKey, then by the name itself, then by
// index, so that the order is the same at every call.
std::vector<int> TypeAheadOrder(const std::vector<QString>& names);

// The first name in type-ahead order that starts with `typed` (compared as TypeAheadKey does);
// -1 when none does or nothing was typed.
int FindTypedName(const std::vector<QString>& names, const QString& typed);

// What the user has typed in a row: letters that follow each other with less than Pause seconds
// between them make one word; after a longer pause a new word begins. Times are seconds on any
// clock that only runs forward (the room's).
class TTypeAhead {
public:
    static constexpr double Pause = 1.0;

    // Adds the text typed at `now` and returns the word so far.
    QString Type(const QString& text, double now);
    // Whether text typed at `now` would go on with the word so far.
    bool Continues(double now) const {
        return !word.isEmpty() && now >= last && now - last < Pause;
    }
    // The next key starts a new word.
    void Reset();
    const QString& Word() const { return word; }

private:
    QString word;
    double last = -std::numeric_limits<double>::infinity();
};
