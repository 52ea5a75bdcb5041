#pragma once
// What the catalogue window tests share: a window fixture with helpers that count rows, find a
// list row by its id cell and click it as the user does, and give the editors' message boxes.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QTest>

#include "catalogues/CatalogueList.h"
#include "core/Globals.h"
#include "platform/Database.h"
#include "platform/ListView.h"
#include "support/TestWindows.h"

namespace cattest {

struct CatalogueFixture : txtest::WindowFixture {
  qint64 count(const QString& sql, const QVariantList& values = {}) {
    auto rs = gDb->openRecordset(sql, values);
    return rs->number(rs->columnNames().first());
  }
  QString text(const QString& sql, const QVariantList& values = {}) {
    auto rs = gDb->openRecordset(sql, values);
    return rs->eof() ? QStringLiteral("<none>") : rs->text(rs->columnNames().first());
  }
  // The list row whose id cell holds the id, 0 if none.
  static int rowOf(CatalogueList& w, int id) {
    return w.list->findSubItem(w.idColumn(), QString::number(id));
  }
  // A left click on a row of the list, as the user makes it.
  static void clickRow(platform::ListView& list, int row, Qt::KeyboardModifiers mods = {}) {
    QTreeWidgetItem* item = list.topLevelItem(row - 1);
    ASSERT_NE(item, nullptr);
    list.scrollToItem(item);
    const QRect r = list.visualItemRect(item);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, mods, QPoint(r.left() + 8, r.center().y()));
  }
  // A click first, as the user's first press brings the window to the front.
  static void doubleClickRow(platform::ListView& list, int row) {
    clickRow(list, row);
    QTreeWidgetItem* item = list.topLevelItem(row - 1);
    ASSERT_NE(item, nullptr);
    list.scrollToItem(item);
    const QRect r = list.visualItemRect(item);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, QPoint(r.left() + 8, r.center().y()));
  }
  std::vector<QString> texts() const { return dialogs->texts(); }
  QString lastTitle() const { return dialogs->messages.empty() ? QString() : dialogs->messages.back().title; }
};

}  // namespace cattest
