-- The arena: the field's first cells, waves of imps, golems and shamans, a
-- potion each wave; the space bar opens a menu back to the title.
local Z = ...
local action, commands, machine, terrain, widget = Z.action, Z.commands, Z.machine, Z.terrain, Z.widget
local A = {}
local V = commands.createVector

local WAVES = {
    { "imp", "imp", "imp" },
    { "imp", "imp", "shaman" },
    { "golem", "imp", "imp" },
    { "shaman", "shaman", "golem", "imp" },
}

-- The demo's field: drawn from the model, its walls from the triangle file.
local function field(scene)
    local ground = machine.createTerrainMachine()
    local list = commands.createCommandList()
    commands.addToCommandList(list, terrain.renderTerrain(terrain.loadTerrainSource("stage/field/field.qdm")))
    commands.addToCommandList(list, terrain.addBodyToTerrain(
        terrain.createTrianglesBodyFromQDT("stage/field/field.qdt", ground)))
    commands.addToCommandList(list, terrain.addBodyToTerrain(terrain.createGroundBody(ground)))
    machine.setCommandToMachine(ground, list)
    commands.addChild(scene, ground)
end

function A.scene()
    action.playMusic("bgm/field.ogg")
    local scene = action.createActionScene(0, 0)
    local pools = Z.effects.register(scene)
    field(scene)
    local font = widget.createFont("font/DejaVuSans.ttf", 22, 0)
    local big = widget.createFont("font/DejaVuSans.ttf", 48, 0)
    local input = widget.getInputOf(0)
    action.addInput(scene, input)
    action.setInputState(input, false)          -- the title left the device in menu mode

    local game = { hit = pools.hit, pick = pools.pick, input = input, potions = 1 }
    local score, wave, alive, over, nextId = 0, 0, 0, false, 100

    local function finish(text)
        if over then return end
        over = true
        local best = Z.title.saveBest(score)
        print("arena: " .. text .. " score " .. score)
        Z.title.show(scene, widget.createWindowWidget(widget.createFontWidget(big, text, 0xA02010FF)), 0, 0.2)
        Z.title.show(scene, widget.createFontWidget(font, "Score " .. score .. (best and "  (best!)" or ""),
                                                    0x202020FF), 0, -0.1)
        commands.addChild(scene, widget.createCallbackTimer(90, function() action.setNextScene(Z.title.scene) end))
    end
    function game.drink(hero)
        if game.potions <= 0 then return end
        game.potions = game.potions - 1
        machine.addLifeOf(hero, 40)
        commands.addChild(hero, machine.createPotionFlash(30))
    end
    function game.onDown(hero) finish("Game over") end
    function game.onKO(node, kind)
        score = score + kind.score
        alive = alive - 1
        print("arena: down " .. machine.getNameOf(node) .. " score " .. score)
    end

    local hero = Z.fighters.hero(game)
    commands.setPosition(hero, V(10, 0, 0.9))   -- the body's centre: half its height up
    action.addPlayer(scene, hero)

    -- A wave: its enemies on both sides of the hero, inside the walls.
    local function spawn()
        wave = wave + 1
        local kinds = WAVES[(wave - 1) % #WAVES + 1]
        local hx, hy = commands.unpackVector(commands.getPosition(hero))
        for i, kind in ipairs(kinds) do
            local side = i % 2 == 0 and 1 or -1
            local e = Z.fighters.enemy(game, kind, nextId)
            nextId = nextId + 1
            commands.setPosition(e, V(math.max(3, math.min(60, hx + side * (7 + i))),
                                      math.max(-6, math.min(6, (i - #kinds / 2) * 2.5)), 1.5))
            action.addEnemy(scene, e)
            alive = alive + 1
        end
        local potion = Z.fighters.potion(game)
        commands.setPosition(potion, V(math.max(3, hx - 3), hy > 0 and hy - 3 or hy + 3, 0.5))
        commands.addChild(scene, potion)
        print("arena: wave " .. wave)
    end

    -- Every update: the next wave once the last is down; the score line drawn
    -- on the screen (a text widget cannot change, so a new one per score).
    local shown, label = -1, nil
    commands.addChild(scene, widget.createLuaAnimator(true, function(td)
        if td then
            if alive <= 0 and not over then
                if wave > 0 then score = score + 50 * wave end
                spawn()
            end
            if score ~= shown then
                shown = score
                label = widget.createFontWidget(font, "Wave " .. wave .. "   Score " .. score, 0x202020FF)
            end
            return false
        end
        if label then widget.drawBitmap(label, widget.getScreenAspect() - 0.5, 0.9, 0, 0, 1, 1, 1, 0xFFFFFFFF) end
    end))

    -- The space bar: a menu to go on or back to the title.
    commands.listenMenuButton(hero, function()
        Z.title.menu(scene, font, input, { "Resume", "Back to title" }, function(row)
            if row == 1 and not over then
                over = true
                Z.title.saveBest(score)
                print("arena: back score " .. score)
                action.setNextScene(Z.title.scene)
            end
            return false
        end)
    end)
    return scene
end

return A
