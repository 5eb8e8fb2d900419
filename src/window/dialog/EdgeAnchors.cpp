/*
 * Stores each child's gaps to its parent's right and bottom edges once, then recomputes the
 * child's geometry from those gaps and the parent's present size. The children are not owned and
 * must still exist whenever the anchors are applied.
 */
#include "window/dialog/EdgeAnchors.h"

#include <QWidget>
#include <algorithm>

void EdgeAnchors::Anchor(QWidget* child, Qt::Edges edges) {
    const QWidget* parent = child->parentWidget();
    const QRect place = child->geometry();
    entries_.push_back({child, edges, parent->width() - (place.x() + place.width()),
                        parent->height() - (place.y() + place.height())});
}

void EdgeAnchors::Apply() const {
    for (const Entry& entry : entries_) {
        const QWidget* parent = entry.child->parentWidget();
        QRect place = entry.child->geometry();
        if (entry.edges & Qt::RightEdge) {
            if (entry.edges & Qt::LeftEdge) {
                // A child at x 10, 80 wide in a parent of 100, has a gap of 10; at a parent width
                // of 150 it becomes 130 wide. Zero is the floor when the parent is too narrow.
                place.setWidth(std::max(0, parent->width() - place.x() - entry.rightGap));
            } else {
                // The same child anchored right only keeps its width of 80 and moves to x 60.
                place.moveLeft(parent->width() - entry.rightGap - place.width());
            }
        }
        if (entry.edges & Qt::BottomEdge) {
            if (entry.edges & Qt::TopEdge) {
                place.setHeight(std::max(0, parent->height() - place.y() - entry.bottomGap));
            } else {
                place.moveTop(parent->height() - entry.bottomGap - place.height());
            }
        }
        entry.child->setGeometry(place);
    }
}
