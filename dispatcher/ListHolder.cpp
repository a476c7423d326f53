/*
 * Frees a box's list through the destroyer Create recorded, then the box.
 */
#include "dispatcher/ListHolder.h"

CListHolder::~CListHolder()
{
    // A box created from a null list has nothing to destroy.
    if (m_list)
        m_destroy(m_list);
}

void CListHolder::Release(CListHolder* box)
{
    delete box;
}
