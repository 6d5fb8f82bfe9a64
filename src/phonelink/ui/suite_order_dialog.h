// The Java suite order dialog: the suites of a folder's index, which the user moves up and down
// or drops before the index is written. It has no Cancel: however it closes, the list as shown
// is the result.
#pragma once

#include <QObject>
#include <string>
#include <vector>

class QDialog;
class QLabel;
class QListWidget;
class QPushButton;

namespace korvan {

// A fixed-size window with a title and a close box, without minimise and maximise boxes.
inline constexpr Qt::WindowFlags kSuiteOrderWindowFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

class SuiteOrderDialog final : public QObject {
  Q_OBJECT
 public:
  // Builds the controls into `dialog` (the program's hidden SuiteOrderDialog window).
  explicit SuiteOrderDialog(QDialog* dialog);

  // Rows show each name without its trailing "_" and keep the name itself.
  void Load(const std::vector<std::string>& names);
  // The names of the rows in their order, as they were given.
  std::vector<std::string> Result() const;
  void SuiteMoveUp();
  void SuiteMoveDown();
  void SuiteRemove();

  QDialog* dialog = nullptr;
  QLabel* captionLabel = nullptr;
  QListWidget* suiteList = nullptr;
  QPushButton* suiteUpButton = nullptr;
  QPushButton* suiteDownButton = nullptr;
  QPushButton* suiteRemoveButton = nullptr;
  QPushButton* suiteOkButton = nullptr;

 private:
  void Swap(int a, int b);
};

}  // namespace korvan
