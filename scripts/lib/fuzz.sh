# Builds the libFuzzer targets with clang into build/fuzz/. Source it; do not run it.
# The targets are run by hand: build/fuzz/<name> [-max_total_time=60] [corpus folder].

# qm_fuzz_build: compiles every fuzz/<name>/*.cpp with the library sources it exercises.
qm_fuzz_build() {
  local out="$QM_ROOT/build/fuzz"
  local cxx="${QM_FUZZ_CXX:-clang++}"
  if ! command -v "$cxx" >/dev/null 2>&1; then
    echo "fuzz: $cxx not found, fuzz targets not built" >&2
    return 0
  fi
  mkdir -p "$out"
  local libs=("$QM_ROOT"/session/{PasswordBlock,ScrambleKey,UDataModule_Code1,UDataModule_Code2000_2009}.cpp
              "$QM_ROOT"/platform/rtl/*.cpp "$QM_ROOT"/platform/registry/*.cpp)
  local dir name
  for dir in "$QM_ROOT"/fuzz/*/; do
    name=$(basename "$dir")
    local srcs=("${libs[@]}") extra=()
    case "$name" in
      sheet_crypto) srcs=("$QM_ROOT"/platform/spreadsheet/crypto/*.cpp); extra=(-lpugixml -lcrypto) ;;
      template_reader)
        srcs=("$QM_ROOT"/platform/spreadsheet/{,xlsx/,crypto/}*.cpp "$QM_ROOT"/platform/rtl/*.cpp)
        # Members of the pivot handles that are not used yet are no fault of the reader.
        extra=(-Wno-unused-private-field -I/usr/include/minizip -lminizip -lz -lpugixml -lcrypto) ;;
      statement_cutter) srcs=("$QM_ROOT"/core/StatementFileCutter.cpp "$QM_ROOT"/platform/rtl/*.cpp) ;;
      session_reader) srcs+=("$QM_ROOT"/session/{SessionReader,SessionFileLines}.cpp
                             "$QM_ROOT"/core/{StatementAnalyzer,CatalogQueries}.cpp
                             "$QM_ROOT"/platform/db/*.cpp "$QM_ROOT"/platform/db/odbc/*.cpp); extra=(-lodbc) ;;
    esac
    echo "fuzz: building $name"
    "$cxx" -std=c++20 -g -O1 -Wall -Wextra -Werror -fsanitize=fuzzer,address,undefined \
      -fno-sanitize-recover=undefined -I"$QM_ROOT" \
      "$dir"*.cpp "${srcs[@]}" "${extra[@]}" -o "$out/$name"
  done
}
