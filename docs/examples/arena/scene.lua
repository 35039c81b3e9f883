-- Cinder Arena: a title, an arena with waves of three enemy kinds, a saved
-- best score. A worked example of docs/scripting.md; the lines starting
-- "arena: " in stdout.txt tell what happens.
local action, ai, commands, commands2, enemy, machine, particle, terrain, widget = ...
local Z = { action = action, ai = ai, commands = commands, commands2 = commands2, machine = machine,
            particle = particle, terrain = terrain, widget = widget }

-- Each script file gets Z and returns its table; paths are in the data folder.
local function load(name) return assert(loadfile("script/" .. name .. ".lua"))(Z) end

function game_main()
    Z.effects = load("effects")
    Z.fighters = load("fighters")
    Z.title = load("title")
    Z.arena = load("arena")
    action.setNextScene(Z.title.scene)
end
