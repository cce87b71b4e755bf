import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import { precompiledMessages, widgetStyles } from './vite-plugins.js'

export default defineConfig({
  plugins: [vue(), widgetStyles(), precompiledMessages()],
  // Assets are served from app://localhost/ by the program; relative URLs keep the page portable.
  base: './',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    chunkSizeWarningLimit: 4096,
    // Images stay files under their own names (the asset table serves them), never inlined.
    assetsInlineLimit: 0,
  },
  test: {
    environment: 'jsdom',
    include: ['tests/**/*.test.js'],
    setupFiles: ['tests/support/setup.js'],
    // A guard against hangs, not a speed check: mounting the main page with every widget takes
    // seconds on a loaded two-core machine, and a 5 s limit failed sound tests there.
    testTimeout: 30000,
    // A focused test fails the run instead of reporting the rest as skipped.
    allowOnly: false,
  },
})
