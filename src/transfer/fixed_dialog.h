#pragma once

class QDialog;

namespace tevra {

// Makes `dialog` a fixed single-border window with a title and a close box only: no minimize
// or maximize box. Some window managers offer minimizing anyway; minimizing a modal window
// takes its owner along and leaves nothing to restore them from, so a minimized dialog comes
// straight back, with its owner.
void makeFixedDialog(QDialog& dialog);

}  // namespace tevra
