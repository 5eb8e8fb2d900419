/*
 * Puts a caller's save action behind a widget's right-click menu and asks the user for the path to
 * save to; nothing here writes the file.
 */
#include "window/ReportFile.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QStandardPaths>
#include <QWidget>

#include "window-model/WindowView.h"

void OfferReportMenu(QWidget& area, std::function<void()> save) {
    area.setContextMenuPolicy(Qt::CustomContextMenu);
    auto* menu = new QMenu(&area);
    menu->addAction(QString::fromUtf8(SaveReportLabel), &area, std::move(save));
    // The menu is the context object, so the connection ends with it, and its parent, the area,
    // deletes it. The point arrives in the area's coordinates, but popup takes global ones.
    QObject::connect(&area, &QWidget::customContextMenuRequested, menu,
                     [&area, menu](const QPoint& at) { menu->popup(area.mapToGlobal(at)); });
}

std::string ReportPlace(QWidget* parent, const std::string& proposedName) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents location can be named without existing on disk; the dialog then starts in the
    // home folder.
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    const QString chosen = QFileDialog::getSaveFileName(
        parent, QString::fromUtf8(SaveReportTitle),
        QDir(folder).filePath(QString::fromStdString(proposedName)),
        QString::fromUtf8(ReportFileKind) + QStringLiteral(" (*.txt)"));
    // The path in the system's own bytes, as the file calls take it.
    if (chosen.isEmpty()) return {};
    return QFile::encodeName(chosen).toStdString();
}
