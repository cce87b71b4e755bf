// Lint for the front end: the language's and Vue 3's recommended rules. Layout is Prettier's
// (.prettierrc.json), so the rules that only concern formatting are turned off here.
import js from '@eslint/js'
import pluginVue from 'eslint-plugin-vue'
import prettier from 'eslint-config-prettier'
import globals from 'globals'

// Import boundaries, as no-restricted-imports patterns. A file's later config block replaces an
// earlier block's options for the rule, so a block that adds one repeats the others.
const THROUGH_COMMAND_SERVICE = {
  regex: '(^|/)service/(common|download|setting)\\.js$',
  message: 'Import the command wrappers from service/commandService.js.',
}
const COMPOSABLES_ABOVE_COMPONENTS = {
  regex: '(^|/)components(/|$)',
  message: 'A composable may not import from components/; move the helper it needs to src/domain/.',
}

export default [
  { ignores: ['dist/', 'node_modules/'] },
  js.configs.recommended,
  ...pluginVue.configs['flat/recommended'],
  {
    languageOptions: {
      ecmaVersion: 'latest',
      sourceType: 'module',
      globals: { ...globals.browser },
    },
    rules: {
      // The pages are named as the program names them (App, Main, Header, Library, ...).
      'vue/multi-word-component-names': 'off',
      // A name that starts with an underscore is left out on purpose (a rest pattern's sibling).
      'no-unused-vars': ['error', { varsIgnorePattern: '^_', argsIgnorePattern: '^_' }],
    },
  },
  // The pages, stores and modules reach the program's commands through commandService, the
  // service layer's one face; its group modules are its own.
  {
    files: ['src/**/*.js', 'src/**/*.vue'],
    ignores: ['src/service/**'],
    rules: { 'no-restricted-imports': ['error', { patterns: [THROUGH_COMMAND_SERVICE] }] },
  },
  // Composables stand above the components: what they share with them (domain helpers, pure
  // functions) lives in src/domain/, which both may use; a composable never reaches into components/.
  {
    files: ['src/composables/**/*.js'],
    rules: { 'no-restricted-imports': ['error', { patterns: [THROUGH_COMMAND_SERVICE, COMPOSABLES_ABOVE_COMPONENTS] }] },
  },
  // The build's own scripts and the tests run in Node (the tests with jsdom's window besides).
  {
    files: ['*.js', '*.mjs', 'tests/**/*.js'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  // A focused test left in runs its file's other tests no more, and the run still reads as passed.
  {
    files: ['tests/**/*.js'],
    rules: {
      'no-restricted-properties': [
        'error',
        ...['describe', 'it', 'test'].map((object) => ({
          object,
          property: 'only',
          message: 'A focused test skips the others; remove .only before committing.',
        })),
      ],
    },
  },
  // The bridge the program injects into every page (src/framework/gtk/ipc_bridge.js): a classic
  // script in the page, no module. It lives beside the native code, outside this folder, so
  // `npm run lint` lints it from the tree's root with this config.
  {
    files: ['**/ipc_bridge.js'],
    // The two names ipc.cpp fills in before the script runs.
    languageOptions: { sourceType: 'script', globals: { ...globals.browser, __IPC_KEY__: 'readonly', __IPC_WINDOW_LABEL__: 'readonly' } },
  },
  {
    files: ['*.cjs'],
    languageOptions: { sourceType: 'commonjs', globals: { ...globals.node } },
  },
  prettier,
]
