#pragma once

class CBinaryFile;

// The world's death effects. The game state keeps it while the game state is left.
class CGrimReaper
{
public:
    CGrimReaper();
    ~CGrimReaper();

    void Init();
    void Update();
    // Drops the death effects it holds (the world's destruction).
    void Clear();

    // Its section of a saved game: this form holds no death effects.
    bool SaveLoad(CBinaryFile& file, bool bSave);
};
