-- SPDX-License-Identifier: MIT
-- Neovim as quon-lsp's client, headless: the README's configuration, then
-- the test itself: wait for the diagnostics of the file opened, ask for a
-- definition, write what Neovim received to $QUON_LSP_RESULTS as JSON, quit.
--   QUON_LSP=quon-lsp QUON_LSP_RESULTS=out.json nvim --headless --clean -n -u neovim.lua FILE
local server = os.getenv("QUON_LSP") or "quon-lsp"

-- The configuration (Neovim 0.8 and later have vim.lsp.start; 0.7 starts a
-- client once and attaches every buffer to it).
local client
vim.api.nvim_create_autocmd({ "BufReadPost", "BufNewFile" }, {
  pattern = "*.qn",
  callback = function(args)
    local config = { name = "quon-lsp", cmd = { server }, root_dir = vim.fn.getcwd() }
    if vim.lsp.start then
      vim.lsp.start(config, { bufnr = args.buf })
    else
      client = client or vim.lsp.start_client(config)
      vim.lsp.buf_attach_client(args.buf, client)
    end
  end,
})

-- The test.
local function run()
  local results = { diagnostics = {}, definition = nil }
  local buffer = vim.api.nvim_get_current_buf()
  vim.wait(10000, function() return #vim.diagnostic.get(buffer) > 0 end, 20)
  for _, d in ipairs(vim.diagnostic.get(buffer)) do
    table.insert(results.diagnostics, { line = d.lnum, column = d.col, end_line = d.end_lnum,
      end_column = d.end_col, message = d.message, source = d.source,
      code = d.user_data and d.user_data.lsp and d.user_data.lsp.code or vim.NIL })
  end
  -- `twice` where line 7 (1-based) uses it.
  vim.api.nvim_win_set_cursor(0, { 7, 7 })
  local answers = vim.lsp.buf_request_sync(buffer, "textDocument/definition",
    vim.lsp.util.make_position_params(), 10000) or {}
  for _, answer in pairs(answers) do
    if answer.result then
      local location = answer.result[1] or answer.result
      results.definition = { uri = location.uri, range = location.range }
    end
  end
  local out = io.open(os.getenv("QUON_LSP_RESULTS"), "w")
  out:write(vim.fn.json_encode(results))
  out:close()
  vim.cmd("qa!")
end

vim.api.nvim_create_autocmd("VimEnter", { callback = function() vim.defer_fn(run, 0) end })
