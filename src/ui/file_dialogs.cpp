#include "ui/file_dialogs.h"

#include <QFileDialog>

namespace tevra {

namespace {

std::optional<QString> run(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.front().isEmpty()) return std::nullopt;
    return files.front();
}

}  // namespace

std::optional<QString> QtFileDialogs::openFileName(QWidget* parent, const QString& folder,
                                                   const QString& filter) {
    QFileDialog dialog(parent, QString(), folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Any name is let through: a missing one gets the program's own message.
    dialog.setFileMode(QFileDialog::AnyFile);
    return run(dialog);
}

std::optional<QString> QtFileDialogs::saveFileName(QWidget* parent, const QString& folder,
                                                   const QString& filter) {
    QFileDialog dialog(parent, QString(), folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The program asks its own overwrite question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // A name typed without an extension still shows up under the filter next time.
    dialog.setDefaultSuffix(QStringLiteral("tbl"));
    return run(dialog);
}

}  // namespace tevra
