// Items that fall where the user asked for them: a paste or a new item at the point the menu
// was opened at, a drop at the point it was dropped on. The command expects the item's name at
// a floor point before the item exists; the folder list reports the item a moment later, and
// the room gives it that place instead of a random one.
#include "scene/unitRoom.h"

#include "physics/NewtonRoom.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// Items expected together lie on a square grid around the point, this far apart (a little more
// than the largest default size, so that neighbours do not fall onto each other).
constexpr float ExpectedItemSpacing = 1.2f;
// Expected places keep this far from the walls; KeepInRoom holds larger items further in.
constexpr float ExpectedPlaceLimit = 9.0f;
// The floor's top (NewtonRoom's floor box).
constexpr float FloorTop = 0.05f;

// Whether `candidate` is the name `expected` or a variant a taken name gives: " (n)" before the
// extension (a file) or at the end (a folder, a name without extension), a name already ending
// in " (n)" counting on.
bool IsNameOrNumberedVariant(const QByteArray& candidate, const QByteArray& expected) {
    if (candidate == expected)
        return true;
    static const QRegularExpression numbered(QStringLiteral("^(.*) \\(\\d{1,6}\\)$"),
                                             QRegularExpression::DotMatchesEverythingOption);
    const auto stem = [](const QByteArray& base) {
        const QRegularExpressionMatch match = numbered.match(QString::fromUtf8(base));
        return match.hasMatch() ? match.captured(1).toUtf8() : base;
    };
    const auto variantOf = [&](const QByteArray& ext) {
        if (!candidate.endsWith(ext) || !expected.endsWith(ext))
            return false;
        const QByteArray candidateBase = candidate.left(candidate.size() - ext.size());
        const QByteArray expectedBase = expected.left(expected.size() - ext.size());
        return candidateBase != stem(candidateBase) && stem(candidateBase) == stem(expectedBase);
    };
    const qsizetype dot = expected.lastIndexOf('.');
    return variantOf(QByteArray()) || (dot > 0 && variantOf(expected.mid(dot)));
}

} // namespace

void TRoom::ExpectItemsAt(const std::vector<QByteArray>& fileNames, const TVec3& floorPoint) {
    const double until = Now() + ExpectedItemLifetime;
    std::erase_if(expectedItems,
                  [now = Now()](const TExpectedItem& item) { return item.Until < now; });
    // A square grid, filled row by row, its middle on the point.
    const int count = static_cast<int>(fileNames.size());
    const int columns = std::max(1, static_cast<int>(std::ceil(std::sqrt(double(count)))));
    const int rows = (count + columns - 1) / columns;
    for (int i = 0; i < count; ++i) {
        const float column = static_cast<float>(i % columns) - static_cast<float>(columns - 1) / 2;
        const float row = static_cast<float>(i / columns) - static_cast<float>(rows - 1) / 2;
        TExpectedItem expected;
        expected.FileName = fileNames[static_cast<size_t>(i)];
        expected.X = std::clamp(floorPoint[0] + column * ExpectedItemSpacing, -ExpectedPlaceLimit,
                                ExpectedPlaceLimit);
        expected.Z = std::clamp(floorPoint[2] + row * ExpectedItemSpacing, -ExpectedPlaceLimit,
                                ExpectedPlaceLimit);
        expected.Until = until;
        expectedItems.push_back(std::move(expected));
    }
}

bool TRoom::TakeExpectedPlace(const QByteArray& fileName, float& x, float& z) {
    const double now = Now();
    std::erase_if(expectedItems, [now](const TExpectedItem& item) { return item.Until < now; });
    // The name itself first: "a.txt" and "a (2).txt" pasted together each take their own place.
    auto found = std::find_if(expectedItems.begin(), expectedItems.end(),
                              [&](const TExpectedItem& item) { return item.FileName == fileName; });
    if (found == expectedItems.end())
        found = std::find_if(expectedItems.begin(), expectedItems.end(),
                             [&](const TExpectedItem& item) {
                                 return IsNameOrNumberedVariant(fileName, item.FileName);
                             });
    if (found == expectedItems.end())
        return false;
    x = found->X;
    z = found->Z;
    expectedItems.erase(found);
    return true;
}

int TRoom::ExpectedItems() const {
    const double now = Now();
    return static_cast<int>(
        std::count_if(expectedItems.begin(), expectedItems.end(),
                      [now](const TExpectedItem& item) { return item.Until >= now; }));
}

TVec3 TRoom::FloorPointAt(QPoint viewPoint) const {
    const IRoomView& shown = View();
    // Window coordinates of the unprojection have their origin at the bottom-left.
    const float x = static_cast<float>(viewPoint.x()) + 0.5f;
    const float y = static_cast<float>(shown.ViewHeight() - viewPoint.y()) - 0.5f;
    const TVec3 nearPoint = shown.Unproject(x, y, 0.0f);
    const TVec3 farPoint = shown.Unproject(x, y, 1.0f);
    const TVec3 direction = Vec3Sub(farPoint, nearPoint);
    TVec3 point = nearPoint;
    if (direction[1] < -1e-6f) {
        const float t = (FloorTop - nearPoint[1]) / direction[1];
        point = Vec3Add(nearPoint, Vec3Scale(direction, t));
    } else {
        // The line of sight rises: the floor below where it meets the back of the room.
        point = Vec3Add(nearPoint, Vec3Scale(direction, 0.5f));
    }
    if (!std::isfinite(point[0]) || !std::isfinite(point[2]))
        point = RoomSafePosition;
    return {std::clamp(point[0], -ExpectedPlaceLimit, ExpectedPlaceLimit), FloorTop,
            std::clamp(point[2], -ExpectedPlaceLimit, ExpectedPlaceLimit)};
}
