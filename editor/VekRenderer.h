#pragma once
// Draws a paint plan with a QPainter.
#include <QFont>
#include <QPainter>
#include <QRegion>
#include <vector>

#include "editor/VekPaintPlan.h"

QColor VekToQColor(TColor c);

// The pixels an operation may touch; text without a clip is taken as the band of
// lineHeight pixels at its y across width.
QRect PaintOpBounds(const TPaintOp& op, int lineHeight, int width);

// ascent: of viewFont, for the text baseline below an operation's top y. With only,
// operations wholly outside it are passed over.
void RenderPaintOps(QPainter& p, const std::vector<TPaintOp>& ops, const QFont& viewFont, int ascent,
                    const QRegion* only = nullptr, int lineHeight = 0, int width = 0);
