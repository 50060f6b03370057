// The viewer window: the help file in a text browser under Back and Index buttons.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QTextBrowser;

class THelpViewer : public QWidget {
 public:
  THelpViewer();

  // Shows the file at the anchor, or at its top for an empty anchor or one the file does
  // not have. False when the file cannot be read. Gives the anchor shown.
  bool ShowTopic(const QString& hostPath, const QString& anchor, QString& shown);
  QTextBrowser* Browser() const { return Text; }
  QPushButton* BackButton() const { return Back; }
  QPushButton* IndexButton() const { return Index; }

 protected:
  // Escape closes the viewer, as it closes a dialog.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ShowIndex();
  bool HasAnchor(const QString& anchor) const;
  void UpdateTitle();

  QLabel* Title;
  QPushButton* Back;
  QPushButton* Index;
  QTextBrowser* Text;
  QString HostPath;
};
