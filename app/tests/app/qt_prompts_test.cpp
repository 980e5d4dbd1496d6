#include "tarnhold/app/qt_seams.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace tarnhold::app {
namespace {

TEST(QtPrompts, PanelsCarryTheirTitlesMessagesAndButtons) {
  OpenPanel open;
  open.title = "Add File";
  open.message = "Choose a file to open whenever you restore the group.";
  open.prompt = "Add";
  auto openDialog = QtPrompts::makeDialog(open);
  EXPECT_EQ(openDialog->windowTitle(), "Add File");
  EXPECT_EQ(openDialog->labelText(QFileDialog::Accept), "Add");
  EXPECT_EQ(openDialog->fileMode(), QFileDialog::ExistingFile);
  EXPECT_EQ(openDialog->acceptMode(), QFileDialog::AcceptOpen);
  const QLabel* message = openDialog->findChild<QLabel*>("panelMessage");
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text(), "Choose a file to open whenever you restore the group.");
  EXPECT_EQ(message->textFormat(), Qt::PlainText);

  SavePanel save;
  save.title = "Export Layouts";
  save.prompt = "Export";
  save.proposedName = "Tarnhold-layouts-2025-03-04.json";
  save.allowedExtensions = {"json"};
  auto saveDialog = QtPrompts::makeDialog(save);
  EXPECT_EQ(saveDialog->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(saveDialog->labelText(QFileDialog::Accept), "Export");
  EXPECT_EQ(saveDialog->defaultSuffix(), "json");
  EXPECT_EQ(saveDialog->nameFilters(), QStringList{"*.json"});
  EXPECT_EQ(saveDialog->findChild<QLabel*>("panelMessage"), nullptr);

  FolderPanel folder;
  folder.title = "Choose Sync Folder";
  folder.message = "Choose a folder to sync your layouts and groups through.";
  folder.prompt = "Use Folder";
  auto folderDialog = QtPrompts::makeDialog(folder);
  EXPECT_EQ(folderDialog->fileMode(), QFileDialog::Directory);
  EXPECT_TRUE(folderDialog->testOption(QFileDialog::ShowDirsOnly));
  EXPECT_FALSE(folderDialog->testOption(QFileDialog::ReadOnly));
  EXPECT_EQ(folderDialog->labelText(QFileDialog::Accept), "Use Folder");
}

TEST(QtPrompts, AlertTextsAreShownAsPlainTextWideEnoughForAPath) {
  // Texts quoted from a file or the release feed: markup shows as itself, and no link can be clicked.
  Alert alert;
  alert.messageText = "Couldn't open <b>Tom & Jerry</b>";
  alert.informativeText = "<a href=\"x-probe:payload\">Update</a> needs <i>Qt 99</i>";
  auto box = QtPrompts::makeAlert(alert);
  box->show();
  QApplication::processEvents();
  for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
    SCOPED_TRACE(name);
    auto* label = box->findChild<QLabel*>(QString::fromUtf8(name));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_GE(label->width(), QtPrompts::kAlertTextWidth);
  }
  EXPECT_EQ(box->findChild<QLabel*>("qt_msgbox_informativelabel")->text().toStdString(), alert.informativeText);
  EXPECT_EQ(box->findChild<QLabel*>("qt_msgbox_label")->text().toStdString(), alert.messageText);
}

TEST(QtPrompts, AlertButtonsAnswerWithTheirPlaceInTheAlert) {
  Alert alert;
  alert.messageText = "Replace?";
  alert.buttons = {AlertButton{"Cancel"}, AlertButton{"Replace", true}};
  alert.cancelButton = 0;
  alert.showsSuppressionButton = true;
  auto box = QtPrompts::makeAlert(alert);
  ASSERT_EQ(box->buttons().size(), 2);
  for (QAbstractButton* button : box->buttons()) {
    const std::size_t index = button->property("alertButton").toULongLong();
    ASSERT_LT(index, alert.buttons.size());
    EXPECT_EQ(button->text().toStdString(), alert.buttons[index].title);
  }
  EXPECT_EQ(box->escapeButton()->text(), "Cancel");
  EXPECT_EQ(box->defaultButton()->text(), "Cancel");
  ASSERT_NE(box->checkBox(), nullptr);
  EXPECT_EQ(box->checkBox()->text().toStdString(), Alert::kSuppressionText);
}

}  // namespace
}  // namespace tarnhold::app
