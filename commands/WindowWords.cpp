/*
 * Routes a command name to the reader of its windows' word labels, which builds each window's
 * description and reads the labels off it. The helpers take ownership of the description before
 * anything else runs, so it is destroyed once read.
 */
#include "commands/WindowWords.h"

#include <cstring>
#include <memory>

#include "frame/CommandModules.h"
#include "kctl/KCtl.h"

void ReadWordLabels(SKCtlDialog* built, SKCab* labels) {
  std::unique_ptr<SKCtlDialog, void (*)(SKCtlDialog*)> dialog(built, KCtlDestroyDialog);
  KCtlDialogWordLabels(dialog.get(), labels);
}

void ReadBuiltWordLabels(SKCtlDialog* made, void (*build)(SKCtlDialog* dialog), SKCab* labels) {
  // Owned from here, so the description is destroyed on return, including when build or reading
  // unwinds.
  std::unique_ptr<SKCtlDialog, void (*)(SKCtlDialog*)> dialog(made, KCtlDestroyDialog);
  build(dialog.get());
  KCtlDialogWordLabels(dialog.get(), labels);
}

void ReadBuiltWordLabels(void (*build)(SKCtlDialog* dialog), SKCab* labels) {
  ReadBuiltWordLabels(KCtlNewDialog("", 0), build, labels);
}

void CommandWordLabels(const char* command, SKCab* labels) {
  struct SWindows {
    const char* command;
    void (*read)(SKCab* labels);
  };
  static const SWindows kWindows[] = {{"Nup", NupWizardWordLabels},
                                      {"SimpleBooklet", BookletWizardWordLabels},
                                      {"InsertBlanks", InsertBlanksWordLabels},
                                      {"CreateSample", SampleWordLabels},
                                      {"TrimAndShift", TrimShiftWordLabels},
                                      {"EvenOddShuffle", EvenOddWordLabels},
                                      {"Shuffle", ShuffleWordLabels}};
  // An unknown command, or a null command or labels, leaves labels untouched; only the matching
  // entry's reader runs.
  for (const SWindows& w : kWindows)
    if (command && labels && std::strcmp(command, w.command) == 0) w.read(labels);
}

// Registers this router with the command module frame.
KV_COMMAND_MODULE(.CommandWordLabels = CommandWordLabels)
