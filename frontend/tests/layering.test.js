// The front end's folders stand in layers: components use composables, composables use the domain
// helpers, never the other way up; every caller reaches the command wrappers through
// commandService. The lint holds both; these planted imports show it does.
import { describe, expect, it } from 'vitest'
import path from 'node:path'
import { ESLint } from 'eslint'

const root = path.resolve(__dirname, '..')
const eslint = new ESLint({ cwd: root })

async function restrictedImports(file, source) {
  const [result] = await eslint.lintText(`import { x } from '${source}'\nexport const y = x\n`, { filePath: path.join(root, file) })
  return result.messages.filter((m) => m.ruleId === 'no-restricted-imports').map((m) => m.message)
}

describe('import boundaries', () => {
  // The importing file, what it imports, and whether the lint refuses it.
  const cases = [
    ['src/composables/useX.js', '../components/library/items.js', true],
    ['src/composables/useX.js', '../components/tabKeys.js', true],
    ['src/composables/useX.js', '../components/Library.vue', true],
    ['src/composables/nested/useX.js', '../../components/appstoreHelpers.js', true],
    ['src/composables/useX.js', '../domain/library/items.js', false],
    ['src/composables/useX.js', '../domain/appstoreHelpers.js', false],
    ['src/composables/useX.js', './useAlive.js', false],
    ['src/components/library/x.js', '../tabKeys.js', false],
    ['src/domain/library/x.js', '../../store/config.js', false],
    ['src/store/x.js', '../service/common.js', true],
    ['src/domain/library/x.js', '../../service/download.js', true],
    ['src/composables/useX.js', '../service/setting.js', true],
    ['src/x.js', './service/common.js', true],
    ['src/store/x.js', '../service/commandService.js', false],
    ['src/modules/x.js', '../service/wholeId.js', false],
    ['src/service/wholeId.js', './common.js', false],
  ]

  it.each(cases)('%s importing %s is refused: %s', async (file, source, refused) => {
    const messages = await restrictedImports(file, source)
    expect(messages).toHaveLength(refused ? 1 : 0)
    if (refused) expect(messages[0]).toContain(`'${source}'`)
  })
})
