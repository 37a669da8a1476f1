#pragma once

// Text scrambler of stored passwords (obfuscation only; it is not encryption).
class TDataModule_Code1 {
public:
    TDataModule_Code1() = default;
};
