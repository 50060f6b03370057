// Dialog templates, icons and accelerator tables as the resource compiler emits them.
#pragma once

#include <cstddef>
#include <cstdint>

struct TControlTemplate {
  const char* Text;       // caption, or the icon resource name of an icon control
  int Id;                 // -1 for controls that are not addressed
  const char* ClassName;  // "BUTTON", "STATIC", "EDIT", "LISTBOX", "COMBOBOX" or a custom class
  uint32_t Style;         // includes WS_CHILD, WS_VISIBLE and the kind's own bits
  uint32_t ExStyle;
  int X, Y, Cx, Cy;       // dialog units
  int SourceLine;
};

struct TDialogTemplate {
  const char* Name;       // DIALOG_OPTIONS
  uint32_t Style;
  uint32_t ExStyle;
  const char* ClassName;  // "" for the standard dialog class
  const char* Caption;
  const char* FontName;   // "" for the system font
  int FontPointSize;      // 0 for the system font
  int X, Y, Cx, Cy;       // dialog units
  const TControlTemplate* Controls;
  int ControlCount;
  const char* SourceFile;
  int SourceLine;
};

struct TIconResource {
  const char* Name;
  const unsigned char* Data;  // the image file's bytes (XPM, PNG or ICO)
  size_t Size;
};

struct TAcceleratorEntry {
  unsigned Key;      // virtual key code, or a character when FVIRTKEY is not set
  unsigned Command;
  unsigned Flags;    // FVIRTKEY, FSHIFT, FCONTROL, FALT
};

struct TAcceleratorTable {
  const char* Name;
  const TAcceleratorEntry* Entries;
  int EntryCount;
};

// All resources of one module (a program's, or any other set of scripts), in the order of
// its scripts.
struct TResourceModule {
  const char* Name;
  const TDialogTemplate* Dialogs;
  int DialogCount;
  const TIconResource* Icons;
  int IconCount;
  const TAcceleratorTable* Accelerators;
  int AcceleratorCount;
};

// Generated code registers its module at start-up and unregisters it when its code goes (at
// exit, or when a library holding it is freed). Look-ups search every registered module in
// the order of registration and compare names without regard to case (A to Z); when two
// modules hold the same name, the first registered wins. A resource named by a number in its
// script has its decimal digits as name ("100"). A look-up that finds nothing gives nullptr.
void RegisterResourceModule(const TResourceModule* module);
void UnregisterResourceModule(const TResourceModule* module);
const TDialogTemplate* FindDialogTemplate(const char* name);
const TIconResource* FindIconResource(const char* name);
const TAcceleratorTable* FindAcceleratorTable(const char* name);
