#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace tevra {

// The file dialogs of the File menu, so tests can answer them without a real dialog.
class FileDialogs {
  public:
    virtual ~FileDialogs() = default;
    // The name chosen to open, starting in `folder` with `filter` as the only filter;
    // nullopt when the technician cancels. The name need not exist.
    virtual std::optional<QString> openFileName(QWidget* parent, const QString& folder,
                                                const QString& filter) = 0;
    // The name chosen to save to; the dialog itself never asks about overwriting.
    virtual std::optional<QString> saveFileName(QWidget* parent, const QString& folder,
                                                const QString& filter) = 0;
};

// Qt's file dialog.
class QtFileDialogs : public FileDialogs {
  public:
    std::optional<QString> openFileName(QWidget* parent, const QString& folder,
                                        const QString& filter) override;
    std::optional<QString> saveFileName(QWidget* parent, const QString& folder,
                                        const QString& filter) override;
};

}  // namespace tevra
