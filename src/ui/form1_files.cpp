// File menu: Open and Save of table files.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

#include "board/latin1.h"
#include "files/table_file.h"
#include "history/history_recorder.h"
#include "ui/file_dialogs.h"
#include "ui/form1.h"
#include "ui/form1_texts.h"

namespace tevra {

namespace {

// The file dialogs give names as Qt decodes them; the file system wants the bytes back.
std::filesystem::path pathOf(const QString& name) {
    const QByteArray bytes = QFile::encodeName(name);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::string failureText(std::string_view what, const QString& name, const std::string& reason) {
    return std::string(what) + "\r\n" + toLatin1(QDir::toNativeSeparators(name)) + ": " + reason;
}

}  // namespace

void Form1::setFileDialogs(FileDialogs& dialogs) {
    fileDialogs_ = &dialogs;
}

FileDialogs& Form1::fileDialogs() {
    if (fileDialogs_ == nullptr) {
        ownFileDialogs_ = std::make_unique<QtFileDialogs>();
        fileDialogs_ = ownFileDialogs_.get();
    }
    return *fileDialogs_;
}

QString Form1::tableFileFolder() const {
    if (!lastTableFolder_.isEmpty()) return lastTableFolder_;
    // Not the program's own folder: once installed, nobody may write there.
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}

void Form1::mnuLBFFClicked() {
    if (!commitEntryBeingEdited()) return;
    const auto name =
        fileDialogs().openFileName(this, tableFileFolder(), QString::fromLatin1(kTableFileFilter));
    if (!name) return;
    lastTableFolder_ = QFileInfo(*name).absolutePath();

    // The table changes only once the whole read has succeeded.
    const TableFileRead r = readTableFile(pathOf(*name), table_);
    if (r.status.error == FileError::NotFound) {
        messageBoxes_.ok(std::string(kFileMissingMessage));
        return;
    }
    if (!r.ok()) {
        messageBoxes_.ok(failureText(kOpenFailedMessage, *name, r.status.reason),
                         MessageIcon::Exclamation);
        return;
    }
    reloadWindow();
}

void Form1::mnuSBTFClicked() {
    if (!commitEntryBeingEdited()) return;
    const auto name =
        fileDialogs().saveFileName(this, tableFileFolder(), QString::fromLatin1(kTableFileFilter));
    if (!name) return;
    lastTableFolder_ = QFileInfo(*name).absolutePath();

    const std::filesystem::path path = pathOf(*name);
    // Refused before the overwrite question: the history in use is never a table file.
    const std::vector<KeptFile> kept =
        hooks_.keptFiles ? hooks_.keptFiles() : historyFiles(historyLocation());
    if (const KeptFile* k = keptFileAt(path, kept)) {
        messageBoxes_.ok(failureText(kSaveFailedMessage, *name, "it is " + k->what),
                         MessageIcon::Exclamation);
        return;
    }
    std::error_code ec;
    // Anything of that name counts, a symlink that leads nowhere included.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec)) &&
        !messageBoxes_.yesNo(std::string(kOverwriteQuestion))) {
        return;
    }
    // The old file stays whole unless every byte of the new one is on disk.
    const FileStatus saved = writeTableFile(path, table_);
    if (!saved.ok()) {
        messageBoxes_.ok(failureText(kSaveFailedMessage, *name, saved.reason),
                         MessageIcon::Exclamation);
    }
}

}  // namespace tevra
