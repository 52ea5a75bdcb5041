/*
 * Writes the object's fields to valid_filetypes through bound parameters, leaving the statement
 * text in the shared gSql.
 */
#include "core/clsFileType.h"

#include "core/Globals.h"
#include "core/Numbers.h"

int clsFileType::Add() {
  gSql = QStringLiteral(
      "insert into valid_filetypes (name, description, can_delete, download_by_default) values (?, ?, ?, ?)");
  gDb->execute(gSql, {mExtension, mDescription, QStringLiteral("yes"), mDownloadByDefault});
  // mId keeps its old value, so the caller must pass this result to setId before Update can reach
  // the new row.
  return numbers::toInt32(gDb->lastInsertId(), QStringLiteral("clsFileType.Add"));
}

int clsFileType::Update() {
  gSql = QStringLiteral(
      "update valid_filetypes set name = ?, description = ?, can_delete = ?, download_by_default = ? where id = ?");
  gDb->execute(gSql, {mExtension, mDescription, mCanDelete, mDownloadByDefault, mId});
  return gDb->changes();
}
