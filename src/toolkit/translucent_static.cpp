/*
 * Sets up a label with an empty picture table and no current picture, so Render draws neither
 * picture nor text until m_pCurImage is set.
 */
#include "toolkit/translucent_static.h"

#include "toolkit/gdip_font.h"

IMPLEMENT_DYNAMIC(CTranslucentStatic, CTranslucentWnd)

CTranslucentStatic::CTranslucentStatic() : m_format(0, 0), m_brush(0xFFFF0000)
{
    m_images = MakeEmptyStateTable();
    m_format.SetAlignment(StringAlignmentNear);
    m_format.SetLineAlignment(StringAlignmentNear);
    m_pFont = CreateGdipFont(12);
}

// The base destructor releases the images of the table.
CTranslucentStatic::~CTranslucentStatic()
{
    delete m_pFont;
    m_pFont = nullptr;
    // Not deleted here: an image in m_images is freed by the base.
    m_pCurImage = nullptr;
}

void CTranslucentStatic::Render(CGdipGraphics* pGraphics)
{
    RenderImageAndText(pGraphics, m_pCurImage, m_pFont, &m_format, &m_brush);
}
