// The sheet pane of the imposition dialogs: beside a dialog's controls, the
// sheets its command would make from the active document with the values
// the dialog holds now, made by the command itself (frame/SheetPreview.h),
// front and back side by side where a sheet has both, a stepper through
// sheet k of N and, where the command would refuse the values, its words in
// place of the sheet.
//
// The pane follows every value element of the dialog: a click on a radio,
// a check box, a pop-up or a button of the dialog's body redraws it when
// the click has been handled; typing redraws it once the typing pauses. It
// waits while input is queued, so that only the last of a run of changes is
// made, and a sheet being made is given up (never shown) when input comes.
// While it shows the values refused, the dialog's OK (Next, Finish) says
// why and the dialog stays.
#pragma once

#include <string>

#include "host/AS.h"

struct SKCab;
struct SKCtlDialog;
struct SMacDialogInfo;

// The parameters the dialog's command would run with, made from the dialog's
// values now by the road its OK takes; *command is the command's key. Asked
// once every field of the dialog reads as a value (the pane waits for one
// being typed). Null when the values are refused: *why then says why.
typedef SKCab* (*SheetPreviewParamsProc)(SMacDialogInfo* dialog, const char** command, std::string* why);

// Moves the dialog's body (every top-level element before its bottom button
// row) into a column and puts the pane beside it; then follows the body's
// value elements. Call once the description is complete. fromCurrentPage:
// the pane opens on the sheet at the view's current page (for a command that
// works there, whose result keeps the pages before it), not on the first.
void SheetPreviewBesideBody(SKCtlDialog* dialog, SheetPreviewParamsProc params, bool fromCurrentPage = false);

// The size of the desktop the pane's sizes are taken from, as one number:
// wizards that keep their pages built build them again when it changes, so
// that on a smaller desktop the sheet shrinks and their buttons stay on it.
ASInt32 SheetPreviewDesktopStamp();

// The sheet number and count the pane shows now (1-based; 0 and 0 when it
// shows none) and its refusal (empty when it shows a sheet), for tests.
void SheetPreviewPaneState(SMacDialogInfo* dialog, ASInt32* sheet, ASInt32* total, std::string* refusal);
