#include "unitai/CAICinematic.h"

int CAICinematic::DecideGiveWay(CEntity* pOther)
{
    (void)pOther;
    return 0;
}
