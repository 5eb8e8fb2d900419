#pragma once

#include <QtCore/qnamespace.h>

#include <vector>

class QWidget;

// Keeps child widgets at their designed distances from chosen edges of their
// parent: an anchored edge keeps its distance from the same edge of the parent
// when the parent changes size. A child anchored left and right therefore
// changes its width with the parent; one anchored right and not left moves.
class EdgeAnchors {
  public:
    // Records the child's present distances from its parent's right and bottom edges.
    void Anchor(QWidget* child, Qt::Edges edges);

    // Places every anchored child for its parent's present size, in the order
    // they were anchored, so outer containers must be anchored before their children.
    void Apply() const;

  private:
    struct Entry {
        QWidget* child;
        Qt::Edges edges;
        int rightGap;
        int bottomGap;
    };
    std::vector<Entry> entries_;
};
