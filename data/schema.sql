-- Trawlix2000 data base: tables and indexes.
--
-- Number columns keep INTEGER affinity, so a text of digits is stored as its number; a CHECK
-- refuses anything else that is not a whole number (the layer reports 3464 for a failed "num_"
-- check). NULL is allowed everywhere: rows are often inserted naming only some columns.
-- Text columns compare without regard to letter case. The tables are not STRICT, so the upgrade's
-- "alter table ... add column ... text(n)" statements run as written.
-- No relation between tables is enforced: a parent row can be deleted while child rows exist.

CREATE TABLE site (
  id integer PRIMARY KEY,
  name text COLLATE NOCASE,
  upper_limit integer CONSTRAINT num_site_upper_limit CHECK (typeof(upper_limit) IN ('integer','null')),
  lower_limit integer CONSTRAINT num_site_lower_limit CHECK (typeof(lower_limit) IN ('integer','null')),
  pages_to_scan integer CONSTRAINT num_site_pages_to_scan CHECK (typeof(pages_to_scan) IN ('integer','null')),
  files_to_download integer CONSTRAINT num_site_files_to_download CHECK (typeof(files_to_download) IN ('integer','null')),
  download_path text COLLATE NOCASE,
  auto_scan text COLLATE NOCASE,
  domain text COLLATE NOCASE,
  alternate_matchpath text COLLATE NOCASE,
  hops integer CONSTRAINT num_site_hops CHECK (typeof(hops) IN ('integer','null')),
  unique_names text(3) COLLATE NOCASE,
  base_name text(200) COLLATE NOCASE
);

CREATE TABLE link (
  id integer PRIMARY KEY,
  site_id integer CONSTRAINT num_link_site_id CHECK (typeof(site_id) IN ('integer','null')),
  url text COLLATE NOCASE,
  link_type text COLLATE NOCASE,
  username text COLLATE NOCASE,
  password text COLLATE NOCASE,
  status text COLLATE NOCASE,
  file_type text COLLATE NOCASE
);
CREATE INDEX link_url ON link (url);
CREATE INDEX link_site_type_status ON link (site_id, link_type, status);
-- The queues of the scan and download windows: only the rows still to be done, so a poll reads
-- what it takes and nothing of a site's handled rows (their statements' tests imply these).
CREATE INDEX link_pages_waiting ON link (site_id)
  WHERE status = 'False' COLLATE BINARY AND link_type <> 'File' AND link_type <> 'Email Address';
CREATE INDEX link_files_waiting ON link (site_id, link_type) WHERE status <> 'Done';

CREATE TABLE site_paths (
  site_id integer CONSTRAINT num_site_paths_site_id CHECK (typeof(site_id) IN ('integer','null')),
  filetype_id integer CONSTRAINT num_site_paths_filetype_id CHECK (typeof(filetype_id) IN ('integer','null')),
  path text COLLATE NOCASE
);
CREATE INDEX site_paths_site ON site_paths (site_id);

CREATE TABLE site_filetype_xref (
  site_id integer CONSTRAINT num_site_filetype_xref_site_id CHECK (typeof(site_id) IN ('integer','null')),
  file_type_id integer CONSTRAINT num_site_filetype_xref_file_type_id CHECK (typeof(file_type_id) IN ('integer','null'))
);
CREATE INDEX site_filetype_xref_site ON site_filetype_xref (site_id);

CREATE TABLE site_filter_xref (
  site_id integer CONSTRAINT num_site_filter_xref_site_id CHECK (typeof(site_id) IN ('integer','null')),
  filter_id integer CONSTRAINT num_site_filter_xref_filter_id CHECK (typeof(filter_id) IN ('integer','null'))
);
CREATE INDEX site_filter_xref_site ON site_filter_xref (site_id);

CREATE TABLE site_form_xref (
  site_id integer CONSTRAINT num_site_form_xref_site_id CHECK (typeof(site_id) IN ('integer','null')),
  form_id integer CONSTRAINT num_site_form_xref_form_id CHECK (typeof(form_id) IN ('integer','null'))
);
CREATE INDEX site_form_xref_site ON site_form_xref (site_id);

CREATE TABLE site_field_xref (
  id integer PRIMARY KEY AUTOINCREMENT,
  site_id integer CONSTRAINT num_site_field_xref_site_id CHECK (typeof(site_id) IN ('integer','null')),
  field_id integer CONSTRAINT num_site_field_xref_field_id CHECK (typeof(field_id) IN ('integer','null')),
  field_value text COLLATE NOCASE
);
CREATE INDEX site_field_xref_site ON site_field_xref (site_id);

CREATE TABLE valid_filetypes (
  id integer PRIMARY KEY AUTOINCREMENT,
  name text COLLATE NOCASE,
  description text COLLATE NOCASE,
  can_delete text COLLATE NOCASE,
  download_by_default text COLLATE NOCASE
);
CREATE INDEX valid_filetypes_name ON valid_filetypes (name);

CREATE TABLE filter (
  id integer PRIMARY KEY,
  name text COLLATE NOCASE,
  global text COLLATE NOCASE,
  description text COLLATE NOCASE
);

CREATE TABLE filter_rule_xref (
  filter_id integer CONSTRAINT num_filter_rule_xref_filter_id CHECK (typeof(filter_id) IN ('integer','null')),
  rule_id integer CONSTRAINT num_filter_rule_xref_rule_id CHECK (typeof(rule_id) IN ('integer','null'))
);
CREATE INDEX filter_rule_xref_filter ON filter_rule_xref (filter_id);

CREATE TABLE rule (
  id integer PRIMARY KEY,
  valid_rule_type_id integer CONSTRAINT num_rule_valid_rule_type_id CHECK (typeof(valid_rule_type_id) IN ('integer','null')),
  valid_field_id integer CONSTRAINT num_rule_valid_field_id CHECK (typeof(valid_field_id) IN ('integer','null')),
  search_value text COLLATE NOCASE,
  path text COLLATE NOCASE,
  name text COLLATE NOCASE,
  operator text COLLATE NOCASE
);

CREATE TABLE valid_field (
  id integer PRIMARY KEY,
  name text COLLATE NOCASE
);

CREATE TABLE valid_rule (
  id integer PRIMARY KEY,
  name text COLLATE NOCASE
);

CREATE TABLE valid_tag (
  id integer PRIMARY KEY AUTOINCREMENT,
  tag text COLLATE NOCASE
);

CREATE TABLE form (
  id integer PRIMARY KEY,
  name text COLLATE NOCASE,
  description text COLLATE NOCASE,
  form_type text COLLATE NOCASE
);

CREATE TABLE field_info (
  id integer PRIMARY KEY,
  form_id integer CONSTRAINT num_field_info_form_id CHECK (typeof(form_id) IN ('integer','null')),
  name text COLLATE NOCASE,
  logical_number integer CONSTRAINT num_field_info_logical_number CHECK (typeof(logical_number) IN ('integer','null')),
  search_string text COLLATE NOCASE,
  supplied_by_user text COLLATE NOCASE,
  prompt text COLLATE NOCASE,
  field_name text COLLATE NOCASE,
  field_value text COLLATE NOCASE
);
CREATE INDEX field_info_form ON field_info (form_id);

CREATE TABLE pref (
  auto_scan text COLLATE NOCASE,
  quit_time integer CONSTRAINT num_pref_quit_time CHECK (typeof(quit_time) IN ('integer','null')),
  max_connections integer CONSTRAINT num_pref_max_connections CHECK (typeof(max_connections) IN ('integer','null')),
  hide_processes text COLLATE NOCASE,
  auto_update text COLLATE NOCASE,
  help_server text COLLATE NOCASE,
  overwrite_existing text COLLATE NOCASE
);

CREATE TABLE win_pos (
  id integer PRIMARY KEY AUTOINCREMENT,
  wname text COLLATE NOCASE,
  wtop integer CONSTRAINT num_win_pos_wtop CHECK (typeof(wtop) IN ('integer','null')),
  wleft integer CONSTRAINT num_win_pos_wleft CHECK (typeof(wleft) IN ('integer','null')),
  wwidth integer CONSTRAINT num_win_pos_wwidth CHECK (typeof(wwidth) IN ('integer','null')),
  wheight integer CONSTRAINT num_win_pos_wheight CHECK (typeof(wheight) IN ('integer','null'))
);
CREATE INDEX win_pos_wname ON win_pos (wname);

CREATE TABLE valid_sid (
  sid_name text COLLATE NOCASE,
  next_value integer CONSTRAINT num_valid_sid_next_value CHECK (typeof(next_value) IN ('integer','null'))
);
CREATE INDEX valid_sid_name ON valid_sid (sid_name);

CREATE TABLE help_info (
  id integer PRIMARY KEY,
  subject text COLLATE NOCASE,
  the_text text COLLATE NOCASE,
  hide text COLLATE NOCASE,
  the_topic text COLLATE NOCASE
);

CREATE TABLE form_def_update (
  name text COLLATE NOCASE,
  release_date text COLLATE NOCASE,
  retrieved text COLLATE NOCASE,
  url text COLLATE NOCASE
);
