/*
 * Writes a card image to a disk and, when that fails, tells the user what to do before trying
 * again.
 */
#include "app/controls/translate.h"
#include "platform/qt/user_prompts.h"
#include "ui/main/main_dlg.h"
#include "ui/storage/core/card_images.h"
#include "ui/storage/core/card_writers.h"

bool CMainDlg::WriteCardImage(const std::string&, CardDisk& disk) {
    const CardImageResult result = WriteCardImageTries(disk, MakeCardImage(card.layoutIndex == 1 ? 1 : 0));
    if (result.written) return true;
    // A nonzero open error is appended as a number, so code 32 ends the text with "(32)"; zero
    // means the failure came otherwise.
    const QString text = result.openError != 0
                             ? TranslateText("Please close all file in this disk, and retry") +
                                   QString::asprintf("(%u)", unsigned(result.openError))
                             : TranslateText("Please re-Insert this Disk.");
    platform::ShowMessageBox(Widget(), text, {}, platform::mb::kOk);
    return false;
}
