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
    QObject::connect(&area, &QWidget::customContextMenuRequested, menu,
                     [&area, menu](const QPoint& at) { menu->popup(area.mapToGlobal(at)); });
}

QString AskReportPath(QWidget* parent, const std::string& fileName) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    return QFileDialog::getSaveFileName(
        parent, QString::fromUtf8(SaveReportTitle),
        QDir(folder).filePath(QString::fromStdString(fileName)),
        QString::fromUtf8(ReportFileKind) + QStringLiteral(" (*.txt)"));
}

std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

std::string ShownPath(const QString& path) {
    return QDir::toNativeSeparators(path).toStdString();
}
