// The built-in control classes of the window layer; private to platform/user.
//
// Each class lives in a file of its own and is one row of the table in controls.cpp. The
// class's factory builds the widget of a template control; the other handlers take any
// widget of the class's kind, whatever built it (a library's factory or a fallback), and
// do nothing, or give false, for a widget of another kind.
#pragma once

#include <cstdint>
#include <string>

#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "user/window.h"

struct TControlTemplate;
struct TWindowRecord;

struct TBuiltInClass {
  const char* Name;  // upper case, as templates are compared with it
  QWidget* (*Make)(const TControlTemplate& control, QWidget* dialog) = nullptr;
  // Shows what the template gives a control of this class and places it; false leaves
  // both to the common handling. Only for widgets this class's factory built.
  bool (*ShowTemplate)(QWidget* widget, TWindowRecord& record, const TControlTemplate& control,
                       const QRect& pixels) = nullptr;
  // Connects a new widget of the kind to its notifications, with its final style.
  void (*Wire)(QWidget* widget, uint32_t style) = nullptr;
  // The part of the template's rectangle that a widget of the kind covers.
  bool (*Fit)(QWidget* widget, const QRect& pixels, QRect& place) = nullptr;
  bool (*Message)(QWidget* widget, unsigned message, WPARAM wParam, LPARAM lParam,
                  LRESULT& result) = nullptr;
  bool (*SetText)(QWidget* widget, TWindowRecord& record, const QString& text) = nullptr;
  bool (*Text)(QWidget* widget, QString& text) = nullptr;
};

// The classes, each in its own file.
extern const TBuiltInClass ButtonClass;    // button.cpp
extern const TBuiltInClass StaticClass;    // static.cpp
extern const TBuiltInClass EditClass;      // edit.cpp
extern const TBuiltInClass ListBoxClass;   // listbox.cpp
extern const TBuiltInClass ComboBoxClass;  // combobox.cpp

// A handler of one widget kind as a row's handler: it takes the widgets of that kind and
// gives false for any other.
template <class Kind, auto Handler>
bool KindMessage(QWidget* widget, unsigned message, WPARAM wParam, LPARAM lParam,
                 LRESULT& result) {
  auto* control = qobject_cast<Kind*>(widget);
  return control && Handler(control, message, wParam, lParam, result);
}
template <class Kind, auto Handler>
bool KindSetText(QWidget* widget, TWindowRecord& record, const QString& text) {
  auto* control = qobject_cast<Kind*>(widget);
  return control && Handler(control, record, text);
}
template <class Kind, auto Handler>
bool KindText(QWidget* widget, QString& text) {
  auto* control = qobject_cast<Kind*>(widget);
  return control && Handler(control, text);
}

// What several classes share (controlkinds.cpp).
std::string Upper(const char* text);
uint32_t StyleOf(QWidget* control);
// The position a text takes in a sorted list: byte order with the letters A to Z folded,
// after the items that equal it.
int SortedPosition(const QStringList& items, const QString& text);
// Copies an item's text with its zero into buffer, when there is one; gives its length.
int CopyItemText(const QString& text, LPARAM buffer);
QString TextArgument(LPARAM lParam);
int IndexArgument(WPARAM wParam);

// True for one-line statics, whose text is placed and shortened to fit (static.cpp).
bool IsOneLineStatic(QWidget* control);
