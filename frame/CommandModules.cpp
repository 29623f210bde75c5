/*
 * Keeps one process-wide table of module slots. Registrars fill it through KVCommandModuleAdd, and
 * the frame reads it through KVCommandModules. Adding copies only the non-null slots, so each
 * module can fill its own slots without erasing those of modules registered before it. A slot
 * filled twice keeps the value added last.
 */
#include "frame/CommandModules.h"

namespace {

// Zero-initialised before any registrar runs, whatever the order in which the
// modules' initialisers are called.
constinit SKVCommandModules gModules;

template <class T>
void Take(T& slot, T value) {
  // A null value is skipped, so the slot keeps whatever an earlier registrar put there.
  if (value) slot = value;
}

}  // namespace

bool KVCommandModuleAdd(const SKVCommandModules& m) {
  SKVCommandModules& t = gModules;
  Take(t.NewCmdMgrForCreateTestFile, m.NewCmdMgrForCreateTestFile);
  Take(t.NewCmdMgrForInsertBlanks, m.NewCmdMgrForInsertBlanks);
  Take(t.NewCmdMgrForTrimAndShift, m.NewCmdMgrForTrimAndShift);
  Take(t.NewCmdMgrForBooklet, m.NewCmdMgrForBooklet);
  Take(t.NewCmdMgrForShuffle, m.NewCmdMgrForShuffle);
  Take(t.NewCmdMgrForEvenOddShuffle, m.NewCmdMgrForEvenOddShuffle);
  Take(t.NewCmdMgrForNup, m.NewCmdMgrForNup);
  Take(t.NewCmdMgrForJoin2Pages, m.NewCmdMgrForJoin2Pages);
  Take(t.NewCmdMgrForReverseDocument, m.NewCmdMgrForReverseDocument);
  Take(t.ReadGeneralPrefs, m.ReadGeneralPrefs);
  Take(t.DoPrefsDialog, m.DoPrefsDialog);
  Take(t.RestartLastTabbedDialog, m.RestartLastTabbedDialog);
  Take(t.CreateImpositionControlPanel, m.CreateImpositionControlPanel);
  Take(t.ControlPanelEnableDisableButtons, m.ControlPanelEnableDisableButtons);
  Take(t.StartHelpCentre, m.StartHelpCentre);
  Take(t.AboutVelmora, m.AboutVelmora);
  Take(t.DoRememberLast, m.DoRememberLast);
  Take(t.StartPlay, m.StartPlay);
  Take(t.CommandParamTable, m.CommandParamTable);
  Take(t.CommandWordLabels, m.CommandWordLabels);
  Take(t.CheckFollowingRun, m.CheckFollowingRun);
  Take(t.CheckTyped, m.CheckTyped);
  Take(t.NoteRun, m.NoteRun);
  return true;
}

const SKVCommandModules& KVCommandModules() { return gModules; }

// Assigning a value-initialised table puts every slot back to its nullptr default.
void KVCommandModulesClear() { gModules = SKVCommandModules{}; }
