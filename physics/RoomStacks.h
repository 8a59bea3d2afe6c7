#pragma once

// Items lying on each other: which bodies form a stack, and where a stack's items go to stand
// straight again. Plain geometry on the bodies' matrices; no engine calls.

#include "physics/glMatrixHelper.h"

#include <vector>

// A box of the room as a stack sees it: its matrix and its extents along its own axes (a tile is
// size x height x size).
struct TStackBody {
    TMatrix4 Matrix{};
    float Size = 1.0f;
    float Height = 1.0f;
};

// A body lies level when one of its axes is within this many degrees of the vertical.
constexpr float StackLevelDegrees = 15.0f;
// A body lies on another when its centre is off the other's axis by at most this part of the
// smaller footprint, and its bottom is within StackContactSlack of the other's top.
constexpr float StackCentreTolerance = 0.3f;
constexpr float StackContactSlack = 0.05f;

// The stacks among the bodies: runs of two or more bodies, each lying level on the one below;
// the indices of each, bottom first. A body on which two others lie carries the better centred
// one only; every body is in one stack at most.
std::vector<std::vector<int>> FindStacks(const std::vector<TStackBody>& bodies);

// An item this far off the one below it (units) or nearer has only swayed off a pile.
constexpr float StackSwayCentred = 0.12f;

// The places of a stack's bodies (bottom first) stood straight: each one levelled, its turn about
// the vertical and its height kept; the bottom where it is, every other as far off the one below
// as it lay, or centred on it when that is StackSwayCentred or less (items laid off each other on
// purpose, as rows in layers, keep their places).
std::vector<TMatrix4> StandStack(const std::vector<TStackBody>& stack);

// The matrix levelled: the axis nearest the vertical made vertical (its sign kept), the others
// turned about it as little as possible. The position stays.
TMatrix4 Levelled(const TMatrix4& matrix);

// Half of the body's extent along the vertical, and its footprint's edge, for a level body.
float StackHalfHeight(const TStackBody& body);
float StackFootprint(const TStackBody& body);
