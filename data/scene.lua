-- The demo game's start-up script: the program hands over the nine module
-- tables; the scenes live in script/. What every scene shares sits here:
-- the log, text in windows, fonts, the field and the options file.
local action, ai, commands, commands2, enemy, machine, particle, terrain, widget = ...
local Z = {
    action = action, ai = ai, commands = commands, commands2 = commands2, enemy = enemy,
    machine = machine, particle = particle, terrain = terrain, widget = widget,
}

-- The scripts' messages go to stdout.txt beside the game, one line each.
function Z.log(text)
    print("demo: " .. text)
    io.stdout:flush()
end

-- The colours of text in windows: ink, headings and hints.
Z.INK, Z.RED, Z.GREY = 0x202040FF, 0xA02010FF, 0x505050FF

-- Fonts and the field are made once and kept for every scene after.
local fonts = {}
function Z.font(size, file)
    file = file or "font/DejaVuSans.ttf"
    local key = file .. ":" .. size
    fonts[key] = fonts[key] or widget.createFont(file, size, 0)
    return fonts[key]
end

local field
function Z.field()
    field = field or terrain.loadTerrainSource("stage/field/field.qdm")
    return field
end

-- Lines of text one under the other, each {font, text, colour}: a
-- one-column grid.
function Z.textLines(rows)
    local grid = widget.createGridWidget(#rows, 1, #rows)
    for i, r in ipairs(rows) do widget.setWidgetToGrid(grid, i - 1, 0, widget.createFontWidget(r[1], r[2], r[3])) end
    return grid
end

-- The rows for Z.textLines of several texts in one font and colour.
function Z.rowsOf(font, texts, colour)
    local rows = {}
    for i, text in ipairs(texts) do rows[i] = {font, text, colour} end
    return rows
end

-- A script text file's text; nil when there is none or it cannot be read
-- (a folder of that name, no permission), which the log says.
function Z.load(path)
    if not widget.fileExists(path) then return nil end
    local ok, text = pcall(widget.readFile, path)
    if ok then return text end
    Z.log("could not read " .. path .. ": " .. tostring(text))
    return nil
end

-- Writes a script text file; a folder that cannot be written (read-only,
-- full) costs the file, not the game.
function Z.save(path, text)
    local ok, err = pcall(widget.writeFile, path, text)
    if not ok then Z.log("could not save " .. path .. ": " .. tostring(err)) end
end

-- The volumes in quarters, kept in a script text file, the one place of
-- both: game_main sets them from it at every start, the music volume too
-- (the game also records that one in conf.dat, but no function reads it
-- back for the title to show, and the mixer forgets the effect volume at
-- every restart). Without the file both are 3/4. For a
-- harness, "trace=1" there makes the level log where the characters are,
-- a few times a second, and "life=<n>" has the hero enter the level with
-- n of her 100 life.
local OPTIONS = "options.txt"
Z.options = {music = 3, effects = 3, trace = false}
local text = Z.load(OPTIONS)
if text then
    Z.options.music = math.min(tonumber(text:match("music=(%d)")) or 3, 4)
    Z.options.effects = math.min(tonumber(text:match("effects=(%d)")) or 3, 4)
    Z.options.trace = text:match("trace=1") ~= nil
    -- At most her full life (a run of digits may even read as math.huge).
    local life = tonumber(text:match("life=(%d+)"))
    Z.options.life = life and math.min(life, 100)
end

function Z.saveOptions()
    Z.save(OPTIONS, string.format("music=%d effects=%d%s%s", Z.options.music, Z.options.effects,
                                  Z.options.trace and " trace=1" or "",
                                  Z.options.life and " life=" .. Z.options.life or ""))
end

local function load(name) return assert(loadfile("script/" .. name .. ".lua"))(Z) end
Z.cast = load("cast")
Z.effects = load("effects")
Z.level = load("level")
Z.title = load("title")
Z.onlineScript = load("online")

function game_main(name, client, mails)
    action.setSEVolume(Z.options.effects, 4)
    action.setBGMVolume(Z.options.music, 4)
    if name then
        Z.online = {name = name, client = client, mails = mails}
        action.setNextScene(Z.level.scene)
    else
        action.setNextScene(Z.title.scene)
    end
end

-- The scripts' shared table, for a harness that drives them (the game
-- ignores it).
return Z
