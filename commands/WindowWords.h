// The labels the commands' windows give the words of their word keys, read
// off the windows' descriptions as the dialogs build them, so that a refused
// word a person took from a window ("Landscape") leads to the word the
// window stands for (Wide).
#pragma once

struct SKCab;
struct SKCtlDialog;

// labels[key][word] = label, of every window of the command (by key).
void CommandWordLabels(const char* command, SKCab* labels);

// Reads the labels off a description built for the purpose, and frees it.
void ReadWordLabels(SKCtlDialog* built, SKCab* labels);
// The same of made once build has filled it (made is freed however build ends).
void ReadBuiltWordLabels(SKCtlDialog* made, void (*build)(SKCtlDialog* dialog), SKCab* labels);
// The same of a new, empty description that build fills.
void ReadBuiltWordLabels(void (*build)(SKCtlDialog* dialog), SKCab* labels);

// Each command's windows, built and read.
void NupWizardWordLabels(SKCab* labels);
void BookletWizardWordLabels(SKCab* labels);
void InsertBlanksWordLabels(SKCab* labels);
void SampleWordLabels(SKCab* labels);
void TrimShiftWordLabels(SKCab* labels);
void EvenOddWordLabels(SKCab* labels);
void ShuffleWordLabels(SKCab* labels);
