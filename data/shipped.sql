-- Rows every delivered Trawlix2000 data base holds.
-- The "filename_id" counter stands on a line of its own: a file of the older release lacks it.

INSERT INTO pref (auto_scan, quit_time, max_connections, hide_processes, auto_update, help_server, overwrite_existing)
  VALUES ('no', 1, 3, 'no', 'no', 'no', 'no');

-- Identifier counters: each next value lies above every id the rows below use.
INSERT INTO valid_sid (sid_name, next_value) VALUES ('site_id', 1);
INSERT INTO valid_sid (sid_name, next_value) VALUES ('link_id', 1);
INSERT INTO valid_sid (sid_name, next_value) VALUES ('filename_id', 1);
INSERT INTO valid_sid (sid_name, next_value) VALUES ('form_id', 25);
INSERT INTO valid_sid (sid_name, next_value) VALUES ('field_info_id', 21);
INSERT INTO valid_sid (sid_name, next_value) VALUES ('filter_id', 1);
INSERT INTO valid_sid (sid_name, next_value) VALUES ('rule_id', 1);
INSERT INTO valid_sid (sid_name, next_value) VALUES ('tag_id', 7);

-- What a rule can test, and what it does.
INSERT INTO valid_field (id, name) VALUES (1, 'Link');
INSERT INTO valid_field (id, name) VALUES (2, 'Domain');
INSERT INTO valid_field (id, name) VALUES (3, 'Filetype');
INSERT INTO valid_rule (id, name) VALUES (1, 'Ignore');
INSERT INTO valid_rule (id, name) VALUES (2, 'Save To');

-- Form definitions. 20 and 21 are the built-in log-ins that put the user name and password into
-- every address the scan requests; their first fields' search strings hold capitals, so they never
-- match a page's (lower-cased) form block and no form is ever submitted for them.
-- 24 is the site editor's choice of no log-in form; "***None***" is never listed.
INSERT INTO form (id, name, description, form_type) VALUES (1, '***None***', '', '');
INSERT INTO form (id, name, description, form_type) VALUES (20, 'Address Login (user:password)',
  'The user name and password are sent in front of every address, as user name, colon, password.', 'Authentication');
INSERT INTO form (id, name, description, form_type) VALUES (21, 'Address Login (password:user)',
  'The password and user name are sent in front of every address, as password, colon, user name.', 'Authentication');
INSERT INTO form (id, name, description, form_type) VALUES (24, '(No Login Form)',
  'This site needs no log-in.', 'Authentication');

INSERT INTO field_info (id, form_id, name, logical_number, search_string, supplied_by_user, prompt, field_name, field_value)
  VALUES (17, 20, 'User Name', 1, 'Address Login User Name', 'yes', 'User Name', 'username', '');
INSERT INTO field_info (id, form_id, name, logical_number, search_string, supplied_by_user, prompt, field_name, field_value)
  VALUES (18, 20, 'Password', 2, 'Address Login Password', 'yes', 'Password', 'password', '');
INSERT INTO field_info (id, form_id, name, logical_number, search_string, supplied_by_user, prompt, field_name, field_value)
  VALUES (20, 21, 'User Name', 1, 'Address Login User Name', 'yes', 'User Name', 'username', '');
INSERT INTO field_info (id, form_id, name, logical_number, search_string, supplied_by_user, prompt, field_name, field_value)
  VALUES (19, 21, 'Password', 2, 'Address Login Password', 'yes', 'Password', 'password', '');

-- Built-in file types: pictures are downloaded by default, the others on request.
INSERT INTO valid_filetypes (id, name, description, can_delete, download_by_default) VALUES (1, 'jpg', 'JPEG picture', 'no', 'yes');
INSERT INTO valid_filetypes (id, name, description, can_delete, download_by_default) VALUES (2, 'jpeg', 'JPEG picture', 'no', 'yes');
INSERT INTO valid_filetypes (id, name, description, can_delete, download_by_default) VALUES (3, 'gif', 'GIF picture', 'no', 'yes');
INSERT INTO valid_filetypes (id, name, description, can_delete, download_by_default) VALUES (4, 'png', 'PNG picture', 'no', 'yes');
INSERT INTO valid_filetypes (id, name, description, can_delete, download_by_default) VALUES (5, 'bmp', 'Bitmap picture', 'no', 'yes');
INSERT INTO valid_filetypes (id, name, description, can_delete, download_by_default) VALUES (6, 'webp', 'WebP picture', 'no', 'yes');
INSERT INTO valid_filetypes (id, name, description, can_delete, download_by_default) VALUES (7, 'tif', 'TIFF picture', 'no', 'no');
INSERT INTO valid_filetypes (id, name, description, can_delete, download_by_default) VALUES (8, 'zip', 'ZIP archive', 'no', 'no');
INSERT INTO valid_filetypes (id, name, description, can_delete, download_by_default) VALUES (9, 'mpg', 'MPEG video', 'no', 'no');
INSERT INTO valid_filetypes (id, name, description, can_delete, download_by_default) VALUES (10, 'mpeg', 'MPEG video', 'no', 'no');
INSERT INTO valid_filetypes (id, name, description, can_delete, download_by_default) VALUES (11, 'avi', 'AVI video', 'no', 'no');
INSERT INTO valid_filetypes (id, name, description, can_delete, download_by_default) VALUES (12, 'mov', 'QuickTime video', 'no', 'no');
INSERT INTO valid_filetypes (id, name, description, can_delete, download_by_default) VALUES (13, 'wmv', 'Windows Media video', 'no', 'no');
INSERT INTO valid_filetypes (id, name, description, can_delete, download_by_default) VALUES (14, 'mp3', 'MP3 audio', 'no', 'no');
INSERT INTO valid_filetypes (id, name, description, can_delete, download_by_default) VALUES (15, 'ram', 'RealAudio link', 'no', 'no');
INSERT INTO valid_filetypes (id, name, description, can_delete, download_by_default) VALUES (16, 'wav', 'WAVE audio', 'no', 'no');
INSERT INTO valid_filetypes (id, name, description, can_delete, download_by_default) VALUES (17, 'pdf', 'PDF document', 'no', 'no');

-- The page scanner's search strings (tag form: the address follows the string, up to its quote).
INSERT INTO valid_tag (id, tag) VALUES (1, '<a href=');
INSERT INTO valid_tag (id, tag) VALUES (2, '<A HREF=');
INSERT INTO valid_tag (id, tag) VALUES (3, '<img src=');
INSERT INTO valid_tag (id, tag) VALUES (4, '<IMG SRC=');
INSERT INTO valid_tag (id, tag) VALUES (5, '<frame src=');
INSERT INTO valid_tag (id, tag) VALUES (6, '<area href=');

PRAGMA journal_mode=WAL;
