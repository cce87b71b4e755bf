// Lint for the front end: the language's and Vue 3's recommended rules. Layout is Prettier's
// (.prettierrc.json), so the rules that only concern formatting are turned off here.
import js from '@eslint/js'
import pluginVue from 'eslint-plugin-vue'
import prettier from 'eslint-config-prettier'
import globals from 'globals'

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
