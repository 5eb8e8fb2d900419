#pragma once

#include <QString>
#include <functional>
#include <string>

class QWidget;

// Gives `area` a context menu whose one item, "Save report…", calls save.
void OfferReportMenu(QWidget& area, std::function<void()> save);

// Asks the user where to save the window's report, in a save dialog that
// starts in the documents folder with fileName; empty when the user cancels.
QString AskReportPath(QWidget* parent, const std::string& fileName);

// The path as the system spells it: for the file calls, and for a message.
std::string LocalPath(const QString& path);
std::string ShownPath(const QString& path);
