#pragma once
// The list of a firmware upgrade's steps: one column with a title, one row
// per step with a check box that the program ticks as the step is done
// (the user cannot), full-row selection, and the row's text as its tip.
//
// For assistive technology the list is a list whose rows are read-only
// check boxes, named by their text and checked as they show; Qt reads an
// item view's rows as plain cells, of which the platform's bridge passes on
// a tick but never its absence. A change of a row's text or tick is told
// as it happens: a screen reader keeps what it read of each row.

#include <QTreeWidget>

namespace brindle {

class StepList final : public QTreeWidget {
    Q_OBJECT

public:
    // A list with the control id `id`, named `name` for assistive
    // technology, under the column title `title`.
    StepList(int id, const QString& name, const QString& title, QWidget* parent);

    // Adds a row for a step not yet done.
    void addStep(const QString& text);
    // Shows `text` in `row` and whether the step is `done`.
    void showStep(int row, const QString& text, bool done);
};

}  // namespace brindle
