-- Writes a Tolvane.lua as the game saves it: a large nested table of characters,
-- their history and inventories, then the addon's export quoted with %q (Lua's
-- own string quoting, as the game uses). The export is mostly plain text, with
-- its escapes (quotes, backslashes, line ends, control bytes, UTF-8) near the end.
-- Usage: lua5.1 make_saved_variables.lua OUT FILE_MB EXPORT_MB SEED
local out_path, file_mb, export_mb, seed = arg[1], tonumber(arg[2]), tonumber(arg[3]), tonumber(arg[4])
math.randomseed(seed)
local file_bytes, export_bytes = file_mb * 1000000, export_mb * 1000000

local words = { "Ashbringer", "Thunderfury", "Sulfuras", "Frostmourne", "Doomhammer",
  "Shadowmourne", "Atiesh", "Val'anyr", "Gorehowl", "Quel'Delar", "Earthshatter",
  "Dreadnaught", "Bonescythe", "Crypstalker", "Plagueheart", "Redemption",
  "Expedition", "Exalted", "Explorer", "Executioner", "Experience", "Expansion" }
local zones = { "Elwynn Forest", "Durotar", "Stormwind City", "Orgrimmar", "Icecrown",
  "Zuldazar", "Valdrakken", "Dornogal", "The Ringing Deeps", "Hallowfall" }
local function pick(list) return list[math.random(#list)] end

local out = assert(io.open(out_path, "wb"))
local written = 0
local function emit(s) out:write(s); written = written + #s end

emit("\nTolvaneDB = {\n\t[\"version\"] = 3,\n\t[\"lastExportAt\"] = 1718000000,\n")
emit("\t[\"characters\"] = {\n")
local char = 0
while written < file_bytes - export_bytes * 1.02 - 4096 do
  char = char + 1
  emit(string.format("\t\t[\"%s-%s\"] = {\n", pick(words) .. char, pick(zones)))
  emit(string.format("\t\t\t[\"level\"] = %d,\n\t\t\t[\"class\"] = %q,\n", math.random(1, 80),
    pick({ "WARRIOR", "MAGE", "PRIEST", "ROGUE", "DRUID", "PALADIN" })))
  emit("\t\t\t[\"history\"] = {\n")
  for i = 1, math.random(200, 400) do
    emit(string.format(
      "\t\t\t\t{\n\t\t\t\t\t[\"t\"] = %d,\n\t\t\t\t\t[\"zone\"] = %q,\n\t\t\t\t\t[\"item\"] = %q,\n" ..
      "\t\t\t\t\t[\"count\"] = %d,\n\t\t\t\t\t[\"ok\"] = %s,\n\t\t\t\t}, -- [%d]\n",
      1700000000 + math.random(0, 90000), pick(zones), pick(words) .. " of the " .. pick(words),
      math.random(1, 200), math.random() < 0.5 and "true" or "false", i))
  end
  emit("\t\t\t},\n\t\t},\n")
end
emit("\t},\n")

-- The export: JSON-like text.
local parts, size = {}, 0
local function add(s) parts[#parts + 1] = s; size = size + #s end
add("TV1:")
local plain_until = export_bytes * 0.9
local n = 0
while size < plain_until do
  n = n + 1
  add(string.format("{id:%d,name:%s,zone:%s,score:%d};", n, pick(words), pick(zones),
    math.random(0, 99999)))
end
local tricky = { "\"quoted\"", "back\\slash", "line\nbreak", "carriage\r\n", "tab\t",
  "caf\195\169", "\228\184\173\230\150\135", "nul\0byte", "bell\7", "\127del" }
while size < export_bytes do
  n = n + 1
  add(string.format("{id:%d,note:%s,name:%s};", n, pick(tricky), pick(words)))
end
emit("\t[\"lastExport\"] = " .. string.format("%q", table.concat(parts)) .. ",\n}\n")
out:close()
