#include "tarnhold/app/qt_seams.h"

#include <gtest/gtest.h>
#include <QFileDialog>
#include <QLabel>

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

}  // namespace
}  // namespace tarnhold::app
