# Builds the sample SQLite database from sample/sample.sql and registers it as the data
# source "QuarrymindSample" in the user's ODBC configuration when it is missing.
# Existing entries of the user are never changed. Source it; then qm_sample_register.

qm_sample_register() {
  local data_dir="${XDG_DATA_HOME:-$HOME/.local/share}/quarrymind"
  local db="$data_dir/sample.db"
  # The user data-source file as unixODBC itself finds it (it uses the account's home).
  local ini
  ini=$(odbcinst -j 2>/dev/null | sed -n 's/^USER DATA SOURCES\.*: *//p')
  [ -n "$ini" ] || ini="${ODBCINI:-$HOME/.odbc.ini}"
  local inst="$HOME/.odbcinst.ini"
  local lib=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so
  mkdir -p "$data_dir"
  if [ ! -f "$db" ]; then
    sqlite3 "$db.tmp" <"$QM_ROOT/sample/sample.sql" && mv "$db.tmp" "$db"
  fi
  # The driver by name, so the alias reports "SQLite3"; unixODBC reads ~/.odbcinst.ini too.
  if ! odbcinst -q -d -n SQLite3 >/dev/null 2>&1; then
    if ! grep -qs '^\[SQLite3\]' "$inst"; then
      printf '\n[SQLite3]\nDescription=SQLite3 ODBC driver\nDriver=%s\n' "$lib" >>"$inst"
    fi
  fi
  if ! grep -qs '^\[QuarrymindSample\]' "$ini"; then
    printf '\n[QuarrymindSample]\nDriver=SQLite3\nDescription=Quarrymind sample database\nDatabase=%s\n' "$db" >>"$ini"
    chmod 600 "$ini"
  fi
}
