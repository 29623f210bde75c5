// The crop-mark setup dialog and the crop-mark keys of a command's parameters
// ("CropStyle", "CropDist", "CropWidth", "CropLength"; measures in points).
#pragma once

#include "commands/SheetPreviewPane.h"
#include "host/AS.h"

struct SKCab;

// The dialog on params; true on OK, with the chosen values stored in params.
// With preview, the dialog shows beside its controls the sheet of the
// command that opened it, made from its parameters by preview.
ASBool CropMarkSetup(SKCab* params, SheetPreviewParamsProc preview = nullptr);
// Puts the default style's values for each crop-mark key that is absent.
void CropMarkFillInMissingParams(SKCab* cab);
// Appends the one-line description of params' crop marks (empty key) to lines.
void CropMarkDescriber(SKCab* lines, SKCab* params);
