-- Online play: every game shows the other players' heroes, moved by the
-- states their games send; the host's game (client 0) runs the enemies,
-- the others show mirrors of them whose hits go back to the host.
local Z = ...
local action, ai, commands, machine, widget = Z.action, Z.ai, Z.commands, Z.machine, Z.widget
local cast, log = Z.cast, Z.log

local online = {}

-- Mail types of the relay.
local CONNECT, LEAVE, LOAD_PLAYER, LOAD_ENEMY, UNLOAD_ENEMY, HANDLE_NAME = 0, 2, 5, 8, 9, 11

-- A character drawn with its figure, moved by the states another game
-- sends: its body (`body`), its clock and input (the remote timer), and
-- more commands.
local function remote(m, name, body, ...)
    local timer = ai.createRemoteTimer()
    local skin = commands.createSkinMesh("chara/" .. name .. "/" .. name .. ".arm",
                                         "chara/" .. name .. "/" .. name .. ".qdm")
    machine.setCommandToMachine(m, cast.listOf {body, timer, skin, commands.addZRotation(skin), ...})
    return m, timer
end

-- A mirror of the host's enemy `id` of the kind `name`, and its remote
-- timer (for the receiver). It has a body of its own, so blows find it,
-- and the kind's status, so a hit on it weighs what it would on the host;
-- every hit goes to the host, and calls onHit.
function online.mirror(client, name, id, onHit)
    local k = cast.ENEMIES[name]
    local m = cast.enemyMachine(name, id)
    local _, timer = remote(m, name, commands.createCharacterController(k.width, k.height, m),
                            ai.createAttackMailSender(client),
                            commands.createCollisionEventProvider(commands.createLuaCallbackCommand(onHit)))
    return m, timer
end

-- Builds the receiver of the level `scene` with the hero `hero`; the
-- enemy launcher is added only when this game turns out to be the host.
function online.start(scene, hero, launcher)
    local net = Z.online
    local client = net.client
    local players, names, enemies = {}, {}, {}
    local function showName(from)
        if players[from] and names[from] then
            widget.showHandleName(players[from], widget.createFontWidget(Z.nameFont, names[from], 0x202040FF))
            log("remote player " .. from .. " is " .. names[from])
        end
    end
    local receiver
    receiver = ai.createMailReceiver(client, net.mails, function(kind, from, text, id)
        if kind == CONNECT then
            log("online as client " .. from)
            if from == 0 and launcher then commands.addChild(scene, launcher) end
        elseif kind == LOAD_PLAYER and not players[from] then
            local m, timer = remote(machine.createMachine(), "hero", ai.createRemoteController(0.6, 1.8))
            action.addPlayer(scene, m)
            ai.addUpdaterToReceiver(receiver, timer, from, true)
            players[from] = m
            log("remote player " .. from .. " joined")
            showName(from)
        elseif kind == HANDLE_NAME then
            -- The relay may hand a late joiner the name before the player.
            names[from] = text
            showName(from)
        elseif kind == LEAVE and players[from] then
            ai.removeUpdaterFromReceiver(receiver, from, true)
            action.terminate(players[from])
            players[from] = nil
            log("remote player " .. from .. " left")
        elseif kind == LOAD_ENEMY and id and not enemies[id] then
            local enemyName = cast.ENEMIES[text] and text or "imp"
            local m, timer = online.mirror(client, enemyName, id, function() log("hit mirrored enemy " .. id) end)
            action.addEnemy(scene, m)
            ai.addUpdaterToReceiver(receiver, timer, id, false)
            enemies[id] = m
            log("mirrored enemy " .. id .. " " .. enemyName)
        elseif kind == UNLOAD_ENEMY then
            local m = enemies[text]  -- (9, from, id): the id comes third
            if m then
                ai.removeUpdaterFromReceiver(receiver, text, false)
                action.terminate(m)
                enemies[text] = nil
            end
        end
    end)
    commands.addChild(scene, receiver)
    -- Where the other players' heroes are, cell by cell, and with the
    -- trace on, where the mirrors are every 8 frames.
    local cells, frames = {}, 0
    action.addWidget(scene, widget.createLuaAnimator(function(td)
        if not td then return end
        for from, m in pairs(players) do
            local x, y = commands.unpackVector(commands.getPosition(m))
            local cell = math.floor(x / 16)
            if cells[from] ~= cell then
                cells[from] = cell
                log(string.format("remote player %d enters cell %d at (%.1f, %.1f)", from, cell, x, y))
            end
        end
        frames = frames + td
        if Z.options.trace and frames >= 8 then
            frames = 0
            for id, m in pairs(enemies) do
                local x, y = commands.unpackVector(commands.getPosition(m))
                log(string.format("trace mirror %d %.2f %.2f life %d", id, x, y, machine.getLifeOf(m)))
            end
        end
        return false
    end))
    Z.nameFont = Z.nameFont or widget.createFont("font/ipag.ttf", 20, 0)
    -- This game's hero, announced to the others and mirrored by them.
    ai.sendMail(client, LOAD_PLAYER, "hero")
    ai.sendMail(client, HANDLE_NAME, net.name)
    commands.addChild(hero, ai.createUpdateMailSender(client, ""))
end

return online
