#pragma once
// Draws a paint plan with a QPainter.
#include <QFont>
#include <QPainter>
#include <vector>

#include "editor/VekPaintPlan.h"

QColor VekToQColor(TColor c);

// ascent: of viewFont, for the text baseline below an operation's top y.
void RenderPaintOps(QPainter& p, const std::vector<TPaintOp>& ops, const QFont& viewFont, int ascent);
