#pragma once

#include <functional>
#include <string>

class QWidget;

// Gives `area` a context menu whose one item, "Save report…", calls save.
void OfferReportMenu(QWidget& area, std::function<void()> save);

// Asks the user where to save the window's report, in a save dialog that
// starts in the documents folder with proposedName; empty when the user
// cancels.
std::string ReportPlace(QWidget* parent, const std::string& proposedName);
