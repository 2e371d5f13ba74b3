#pragma once

// Releases a device interface the caller holds and forgets it; nothing for a null one.
template <class T>
void ReleaseInterface(T*& p)
{
    if (p != nullptr)
        p->Release();
    p = nullptr;
}
