#pragma once
// The modes that windows pass each other. The texts the data base stores or the windows show stay
// texts; what chooses a branch inside the program is one of these.

// What buildWorkingLists is asked to do: rebuild the whole list from the data base, or (the web
// site list only) add, refresh or remove the row of one site. A list window ignores the modes it
// does not know.
enum class ListAction { Init, WebSiteAdded, WebSiteEdited, WebSiteDeleted };

// The mode an editor opens in (mTypeofAccess).
enum class AccessMode { New, Edit };
