import { describe, expect, it } from 'vitest'
import { CARD, cardWindow } from '../src/components/library/cardWindow.js'

const pitch = CARD.height + CARD.gap

describe('cardWindow', () => {
  // A pane 880 px wide holds four cards a row (4 x 210 + 3 x 8 = 864).
  it.each([
    ['a short category is rendered whole', { count: 7, width: 880, top: 0, height: 600 }, { columns: 4, start: 0, end: 7, padTop: 0, padBottom: 0 }],
    ['an empty category renders nothing', { count: 0, width: 880, top: 0, height: 600 }, { columns: 4, start: 0, end: 0, padTop: 0, padBottom: 0 }],
    // 600 px show rows 0-5 (6 rows started), 2 spare rows after: rows 0-7, 32 cards of 5,000.
    [
      'the top of a long category',
      { count: 5000, width: 880, top: 0, height: 600 },
      { columns: 4, start: 0, end: 32, padTop: 0, padBottom: (1250 - 8) * pitch },
    ],
    // Scrolled 100 rows down and 20 px further: rows 100-105 show, 98-107 are rendered.
    [
      'scrolled into the middle',
      { count: 5000, width: 880, top: -(100 * pitch + 20), height: 600 },
      { columns: 4, start: 392, end: 432, padTop: 98 * pitch, padBottom: (1250 - 108) * pitch },
    ],
    [
      'scrolled to the end: the last, short row too',
      { count: 5001, width: 880, top: -(1251 * pitch - 600), height: 600 },
      { columns: 4, start: 4 * 1243, end: 5001, padTop: 1243 * pitch, padBottom: 0 },
    ],
    [
      'a pane narrower than a card still holds one a row',
      { count: 3, width: 100, top: 0, height: 600 },
      { columns: 1, start: 0, end: 3, padTop: 0, padBottom: 0 },
    ],
    [
      'the pane below the view edge: only spare rows',
      { count: 5000, width: 880, top: 800, height: 600 },
      { columns: 4, start: 0, end: 8, padTop: 0, padBottom: (1250 - 2) * pitch },
    ],
  ])('%s', (_, input, expected) => {
    expect(cardWindow(input)).toEqual(expected)
  })

  it('keeps the pane as tall as with every card in it, wherever it is scrolled', () => {
    const count = 1234
    const rows = Math.ceil(count / 4)
    for (let top = 0; top > -rows * pitch; top -= 977) {
      const w = cardWindow({ count, width: 880, top, height: 700 })
      const renderedRows = Math.ceil((w.end - w.start) / w.columns)
      expect(w.padTop + renderedRows * pitch + w.padBottom).toBe(rows * pitch)
      expect(w.start % w.columns).toBe(0)
    }
  })
})
