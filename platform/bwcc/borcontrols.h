// The Borland-look controls: push buttons with glyphs, check boxes, radio buttons, shades.
#pragma once

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <cstdint>

struct TControlTemplate;
class QRect;

// Whether a check box or radio button changes its own state when clicked; a manual one
// only reports the click and waits for the program to set the state.
enum class TToggle { Automatic, Manual };

class TBorButton : public QPushButton {
 public:
  TBorButton(int id, QWidget* parent);
  int ControlId() const { return Id; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  int Id;
};

class TBorCheck : public QCheckBox {
 public:
  TBorCheck(TToggle toggle, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void nextCheckState() override;

 private:
  TToggle Toggle;
};

class TBorRadio : public QRadioButton {
 public:
  TBorRadio(TToggle toggle, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void nextCheckState() override;

 private:
  TToggle Toggle;
};

// A panel or dividing line behind the other controls; it takes no input.
class TBorShade : public QWidget {
 public:
  TBorShade(uint32_t kind, QWidget* parent);
  uint32_t Kind() const { return ShadeKind; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  uint32_t ShadeKind;
};

// Factories in the form the window layer's RegisterControlClass takes.
QWidget* MakeBorButton(const TControlTemplate& control, QWidget* parent, const QRect& pixels);
QWidget* MakeBorCheck(const TControlTemplate& control, QWidget* parent, const QRect& pixels);
QWidget* MakeBorRadio(const TControlTemplate& control, QWidget* parent, const QRect& pixels);
QWidget* MakeBorShade(const TControlTemplate& control, QWidget* parent, const QRect& pixels);
